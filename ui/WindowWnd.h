#pragma once
// CWindowWnd: a top-level window of the platform driven by a C++ object, with the modal
// run and the final step that lets self-owning windows delete themselves.

#include <cstdint>

#include "platform/window.h"
#include "ui/DuiString.h"

namespace ui {

// Position and size left to the toolkit.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
constexpr unsigned IDOK = 1;
constexpr unsigned IDCANCEL = 2;

class CWindowWnd {
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    plat::HWND GetHWND() const { return m_hWnd; }
    operator plat::HWND() const { return m_hWnd; }

    // parent becomes the owner of the new top-level window. Null on failure.
    plat::HWND Create(plat::HWND parent, const char16_t* title, uint32_t style, uint32_t exStyle, int x = CW_USEDEFAULT,
                      int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
    // Shows the window and runs messages until it is destroyed, with the owner disabled
    // meanwhile. Returns the value given to Close; the system close and Escape give 0.
    // The object may be gone when this returns (windows that delete themselves).
    unsigned ShowModal();
    // Asks the window to close (posted): the modal run then returns result.
    void Close(unsigned result = IDOK);
    void ShowWindow(bool show = true, bool takeFocus = true);
    // On the owner when it is visible, otherwise on the screen.
    void CenterWindow();
    // The icon group of that id from the resource module.
    void SetIcon(unsigned resourceId);
    // Sets the content size; windows that draw a shadow add its margin around it.
    virtual void ResizeClient(int cx, int cy);
    plat::LRESULT SendMessage(plat::UINT message, plat::WPARAM wParam = 0, plat::LPARAM lParam = 0);
    bool PostMessage(plat::UINT message, plat::WPARAM wParam = 0, plat::LPARAM lParam = 0);

    virtual const char16_t* GetWindowClassName() const = 0;
    // The platform's default handling: close destroys, system commands close or minimise.
    virtual plat::LRESULT HandleMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
    // Runs after the window is gone; the object may delete itself here.
    virtual void OnFinalMessage(plat::HWND hwnd);
    // True while ShowModal runs this window.
    bool IsModal() const { return m_pModal != nullptr; }

protected:
    plat::HWND m_hWnd = nullptr;

private:
    struct ModalState;
    struct Procedure : plat::WindowProcedure {
        CWindowWnd* window = nullptr;
        plat::LRESULT HandleMessage(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam) override;
    };
    Procedure m_procedure;
    ModalState* m_pModal = nullptr;
};

}  // namespace ui
