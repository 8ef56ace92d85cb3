#pragma once
// WindowImplBase: a skinned window. It builds its layout from the skin on creation,
// calls InitWindow, hands messages first to HandleCustomMessage and then to the toolkit,
// and answers the built-in buttons "closebtn" and "minbtn". Run modally, it takes the
// keyboard focus with its first field focused unless a control has the focus already.

#include "ui/DialogBuilder.h"
#include "ui/Notify.h"
#include "ui/PaintManager.h"
#include "ui/WindowWnd.h"

namespace ui {

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
public:
    WindowImplBase() = default;
    ~WindowImplBase() override = default;

    // Runs once the layout is built, inside Create.
    virtual void InitWindow() {}
    void OnFinalMessage(plat::HWND hwnd) override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const char16_t*) override { return nullptr; }
    const char16_t* QueryControlText(const char16_t*, const char16_t*) override { return nullptr; }
    plat::LRESULT MessageHandler(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) override;
    void ResizeClient(int cx, int cy) override;

    CPaintManagerUI& GetPaintManager() { return m_PaintManager; }

    virtual CDuiString GetSkinFolder() = 0;
    // A layout path in the skin archive, or the layout markup itself.
    virtual CDuiString GetSkinFile() = 0;

    plat::LRESULT HandleMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam) override;
    // Every message but creation goes here first; set bHandled to stop the toolkit's own
    // handling.
    virtual plat::LRESULT HandleCustomMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam,
                                              bool& bHandled);
    virtual plat::LRESULT OnCreate(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled);
    virtual plat::LRESULT OnClose(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled);
    virtual plat::LRESULT OnDestroy(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled);
    virtual plat::LRESULT OnChar(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled);
    virtual plat::LRESULT OnSysCommand(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled);
    virtual plat::LRESULT OnKeyDown(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled);
    virtual plat::LRESULT OnSetFocus(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled);
    virtual plat::LRESULT OnKillFocus(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled);
    // Escape closes a modal window with 0; true when the key was used.
    virtual bool ResponseDefaultKeyEvent(plat::WPARAM key);

protected:
    void OnClick(TNotifyUI& msg) override;

    CPaintManagerUI m_PaintManager;
};

}  // namespace ui
