#pragma once
// Shared fixture of the toolkit tests: the test skin, a message pump, and a skinned
// window that records what it is told and can be driven by injected input.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/native_window.h"
#include "platform/window.h"
#include "ui/Control.h"
#include "ui/WindowImplBase.h"

namespace uitest {

// Opens the test skin archive once for the process.
void UseTestSkin();
// Handles everything that is waiting for this thread, paint and due timers included.
void Pump();
// Pumps until done() or about a second has passed; false on the time-out.
bool PumpUntil(const std::function<bool()>& done);
// Premultiplied ARGB pixels of a whole window frame as rendered now.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Frame RenderWindow(plat::HWND hwnd);

class TestWindow : public ui::WindowImplBase {
public:
    explicit TestWindow(std::u16string skin = u"test/main.xml", std::u16string className = u"TessalyUiTest");
    ~TestWindow() override;

    // Creates the window (owned by owner) and shows it.
    plat::HWND Open(plat::HWND owner = nullptr);
    ui::CControlUI* Find(const char16_t* name) { return m_PaintManager.FindControl(name); }
    ui::CPaintManagerUI& Manager() { return m_PaintManager; }
    // Press and release at the centre of the control, as the mouse would.
    void Click(const char16_t* name, uint32_t modifiers = 0);
    void ClickAt(int x, int y, uint32_t modifiers = 0);
    void Type(const std::u16string& text);
    void Key(plat::WPARAM vk, uint32_t modifiers = 0);

    // (type, sender name) of every notification, in order.
    std::vector<std::pair<std::u16string, std::u16string>> notes;
    std::u16string chars;  // what reached OnChar
    std::function<void(ui::TNotifyUI&)> onNotify;
    std::function<plat::LRESULT(plat::UINT, plat::WPARAM, plat::LPARAM, bool&)> onCustom;
    bool deleteOnFinal = false;
    bool* finalSeen = nullptr;  // set in OnFinalMessage, even after deleting

    using ui::CWindowWnd::IsModal;

protected:
    const char16_t* GetWindowClassName() const override { return m_className.c_str(); }
    ui::CDuiString GetSkinFolder() override { return ui::CDuiString(); }
    ui::CDuiString GetSkinFile() override { return ui::CDuiString(m_skin); }
    void Notify(ui::TNotifyUI& msg) override;
    plat::LRESULT OnChar(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) override;
    plat::LRESULT HandleCustomMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam,
                                      bool& bHandled) override;
    void OnFinalMessage(plat::HWND hwnd) override;

private:
    std::u16string m_skin;
    std::u16string m_className;
};

// Position of a named control in a toolkit window, empty when there is none.
plat::RECT TestWindowControlPos(plat::HWND hwnd, const char16_t* name);

// Count of notifications of a type from a sender.
int CountNotes(const TestWindow& w, const std::u16string& type, const std::u16string& sender);

}  // namespace uitest
