#pragma once
// The one path of mouse and keyboard input, native or injected.

#include <string>

#include "platform/linux/window_record.h"

namespace plat::detail {

struct InputEvent {
    enum class Kind { MouseMove, MouseButton, MouseWheel, MouseLeave, Key, Text, Close };
    Kind kind = Kind::MouseMove;
    int x = 0, y = 0;
    MouseButton button = MouseButton::Left;
    bool down = false;
    int clicks = 1;
    int wheelNotches = 0;
    WPARAM vk = 0;
    bool repeat = false;
    std::u16string text;
    uint32_t modifiers = 0;
};

// Checks the window and its enabled state, then queues the messages of the event. A press
// refused by a disabled window of the calling thread activates the popup it is disabled for.
bool DeliverInput(HWND hwnd, const InputEvent& event);

// Moves keyboard focus within the calling thread (null: none); the previous focus, or
// null when hwnd cannot take it. raise also raises the native window.
HWND ChangeFocus(HWND hwnd, bool raise);

// Activates the window, or for a disabled one the popup it is disabled for. displayHasIt:
// the display already gave the window its keyboard focus (the window manager did), so
// only the platform follows; otherwise the display's focus moves too.
void ActivateWindow(HWND hwnd, bool displayHasIt);
// A button going down: it activates the window it lands in.
inline bool IsPress(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN;
}

// Called as an input message leaves the queue, so GetKeyState matches that message.
void ApplyInputState(const MSG& msg, uint32_t modifiers);

}  // namespace plat::detail
