#pragma once
// What a native window tells the window manager beyond what SDL says, and the focus and
// stacking the platform keeps itself where no window manager runs. The roles, the modal
// state and refusing the focus are X11's; SDL_SetWindowModalFor also reaches Wayland.
// On the SDL thread only.

#include <cstdint>

#include "platform/linux/window_record.h"

namespace plat::detail {

// Once the X11 driver is open: a request that failed on the display is reported on
// stderr, and the process goes on (Xlib's own answer ends it).
void ReportXErrorsAndGoOn();

// SDL window flags for the window's role.
uint32_t RoleFlags(const WindowRecord& window);

// Held around SDL_CreateWindow: the X11 window type of a dialog, which SDL has no flag for.
class WindowTypeHint {
public:
    explicit WindowTypeHint(const WindowRecord& window);
    ~WindowTypeHint();
    WindowTypeHint(const WindowTypeHint&) = delete;
    WindowTypeHint& operator=(const WindowTypeHint&) = delete;

private:
    bool m_set = false;
};

// Right after creation: the owner the window is transient for; for WS_EX_NOACTIVATE
// windows, no input focus from the window manager.
void ApplyWindowRole(WindowRecord& window);

// window.modal to the window manager: written on the window before it is mapped, asked
// of the manager once it is.
void ApplyModalState(WindowRecord& window);

// Maps the window without moving the display's keyboard focus: SDL gives a window the
// focus on showing it when no window manager runs.
void ShowWithoutFocus(WindowRecord& window);

// Whether the display's keyboard focus is in the window.
bool HasDisplayFocus(const WindowRecord& window);

// Where the window lies on the screen as the display has it now; false where it cannot
// say. SDL's own report is off by the frame's place once a window manager has framed a
// window that was moved before it was shown.
bool DisplayPosition(const WindowRecord& window, int* x, int* y);

}  // namespace plat::detail
