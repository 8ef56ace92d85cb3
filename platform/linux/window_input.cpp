// Mouse and keyboard input as messages; native events and injected ones meet here.

#include "platform/linux/window_input.h"

#include <array>
#include <atomic>

#include "platform/linux/window_queue.h"
#include "platform/utf8.h"

namespace plat::detail {

namespace {

// Button state as the input stream has it, so moves carry MK_ flags the same way for
// native and injected input.
std::atomic<uint32_t> g_buttons{0};
// What GetKeyState reports: the state of the input message being handled.
std::atomic<uint32_t> g_modifiers{0};
// One flag per virtual-key code from 0 to 255. ApplyInputState writes it as key messages leave the
// queue, and GetKeyState reads it for keys other than Shift, Control and Alt.
std::array<std::atomic<bool>, 256> g_keysDown{};

// The button bits already are MK_ values and pass straight through; only Shift and Control need
// translating. Alt is dropped here. A left drag with Shift held gives MK_LBUTTON | MK_SHIFT.
WPARAM MouseFlags(uint32_t buttons, uint32_t modifiers) {
    WPARAM flags = buttons;
    if (modifiers & MOD_SHIFT) {
        flags |= MK_SHIFT;
    }
    if (modifiers & MOD_CONTROL) {
        flags |= MK_CONTROL;
    }
    return flags;
}

// The characters a key gives besides WM_KEYDOWN, as the original platform does it.
char16_t KeyCharacter(WPARAM vk, uint32_t modifiers) {
    switch (vk) {
        case VK_BACK:
        case VK_TAB:
        case VK_RETURN:
        case VK_ESCAPE: return static_cast<char16_t>(vk);
        default: break;
    }
    // Control with a letter gives the control codes 1 to 26: for Ctrl+C, 'C' - 'A' + 1 = 3. With
    // Alt held as well no character comes from here.
    if ((modifiers & MOD_CONTROL) && !(modifiers & MOD_ALT) && vk >= 'A' && vk <= 'Z') {
        return static_cast<char16_t>(vk - 'A' + 1);
    }
    // Zero means no WM_CHAR follows the key; printable characters come as Text events instead.
    return 0;
}

// The answer holds only for this moment, as the lock is gone on return. TakeMessage therefore
// tests the enabled state once more when the input leaves the queue.
bool Accepts(const WindowPtr& window) {
    if (!window) {
        return false;
    }
    auto lock = LockWindows();
    return window->enabled && !window->destroying;
}

}  // namespace

// Nothing is handled here: the messages wait in the queue until the window's thread takes them.
// False means the event was refused or the window was retired before everything was queued.
bool DeliverInput(HWND hwnd, const InputEvent& event) {
    WindowPtr window = FindRecord(hwnd);
    if (!Accepts(window)) {
        // The press is lost, yet it brings forward the popup the window is disabled for.
        const bool press = event.kind == InputEvent::Kind::MouseButton && event.down;
        // IsWindowEnabled separates a disabled window from one refused because it is being
        // destroyed; only the former leads to activation.
        if (press && window && window->queue->thread == std::this_thread::get_id() && !IsWindowEnabled(hwnd)) {
            ActivateWindow(hwnd, false);
        }
        return false;
    }
    const uint32_t mods = event.modifiers;
    auto queue = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        return QueueInput(window, MSG{hwnd, message, wParam, lParam}, mods);
    };
    const LPARAM point = MakePointParam(event.x, event.y);
    switch (event.kind) {
        case InputEvent::Kind::MouseMove: return queue(WM_MOUSEMOVE, MouseFlags(g_buttons, mods), point);
        case InputEvent::Kind::MouseButton: {
            const uint32_t bit = event.button == MouseButton::Left ? MK_LBUTTON : MK_RBUTTON;
            // The atomic operators return the new value, so a press carries its own button flag
            // and a release no longer does. With both buttons down, releasing the left one leaves
            // only MK_RBUTTON.
            const uint32_t buttons = event.down ? (g_buttons |= bit) : (g_buttons &= ~bit);
            UINT message;
            if (event.button == MouseButton::Left) {
                // Even click counts are double clicks: 1 gives down, 2 double, 3 down, 4 double.
                // The right button has no such case and sends a plain down each time.
                message = !event.down ? WM_LBUTTONUP : (event.clicks % 2 == 0 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
            } else {
                message = event.down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            }
            return queue(message, MouseFlags(buttons, mods), point);
        }
        case InputEvent::Kind::MouseWheel: {
            // The signed distance goes into the high word. Passing through uint16_t stops a
            // negative value from spreading into the bits above: -1 notch is -120, or 0xFF88,
            // which gives 0xFF880000. Up to 273 notches either way fit in 16 bits.
            const auto delta = static_cast<uint16_t>(static_cast<int16_t>(event.wheelNotches * 120));
            return queue(WM_MOUSEWHEEL, (static_cast<WPARAM>(delta) << 16) | MouseFlags(g_buttons, mods), point);
        }
        case InputEvent::Kind::MouseLeave: return queue(WM_MOUSELEAVE, 0, 0);
        case InputEvent::Kind::Key: {
            if (event.vk == 0 || event.vk > 0xFF) {
                return false;
            }
            // The low word is a repeat count of 1, bit 30 says the key was down before, and bit 31
            // that it is going up. A first press gives 1, a repeat 0x40000001, a release
            // 0xC0000001.
            const LPARAM flags = 1 | (event.repeat ? (LPARAM{1} << 30) : 0) | (event.down ? 0 : (LPARAM{3} << 30));
            if (!queue(event.down ? WM_KEYDOWN : WM_KEYUP, event.vk, flags)) {
                return false;
            }
            const char16_t ch = event.down ? KeyCharacter(event.vk, mods) : 0;
            return ch == 0 || queue(WM_CHAR, ch, flags);
        }
        case InputEvent::Kind::Text:
            // Each UTF-16 unit is its own message, so a character beyond U+FFFF arrives as two,
            // high surrogate first. Empty text queues nothing and still succeeds.
            for (char16_t unit : event.text) {
                if (!queue(WM_CHAR, unit, 1)) {
                    return false;
                }
            }
            return true;
        case InputEvent::Kind::Close: return queue(WM_CLOSE, 0, 0);
    }
    return false;
}

void ApplyInputState(const MSG& msg, uint32_t modifiers) {
    g_modifiers = modifiers;
    if ((msg.message == WM_KEYDOWN || msg.message == WM_KEYUP) && msg.wParam < g_keysDown.size()) {
        // Repeats just set the flag again. The state follows the messages as they are taken, not
        // as they are queued, so a key released while a handler runs still counts as down.
        g_keysDown[msg.wParam] = msg.message == WM_KEYDOWN;
    }
}

}  // namespace plat::detail

namespace plat {

using namespace detail;

int16_t GetKeyState(WPARAM vk) {
    const uint32_t mods = g_modifiers;
    bool down = false;
    if (vk == VK_SHIFT) {
        down = mods & MOD_SHIFT;
    } else if (vk == VK_CONTROL) {
        down = mods & MOD_CONTROL;
    } else if (vk == VK_MENU) {
        down = mods & MOD_ALT;
    } else if (vk < g_keysDown.size()) {
        down = g_keysDown[vk];
    }
    // The top bit makes the result negative for a key that is down, so callers may test for a
    // value below zero. The low bit, the toggle state on Windows, stays clear.
    return down ? static_cast<int16_t>(0x8000) : 0;
}

// Held buttons are not a parameter; they come from g_buttons. To act out a drag, inject the press
// first, then the moves, then the release.
bool InjectMouseMove(HWND hwnd, int x, int y, uint32_t modifiers) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseMove;
    e.x = x;
    e.y = y;
    e.modifiers = modifiers;
    return DeliverInput(hwnd, e);
}

bool InjectMouseButton(HWND hwnd, int x, int y, MouseButton button, bool down, int clicks, uint32_t modifiers) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseButton;
    e.x = x;
    e.y = y;
    e.button = button;
    e.down = down;
    e.clicks = clicks;
    e.modifiers = modifiers;
    return DeliverInput(hwnd, e);
}

bool InjectMouseWheel(HWND hwnd, int x, int y, int notches, uint32_t modifiers) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseWheel;
    e.x = x;
    e.y = y;
    e.wheelNotches = notches;
    e.modifiers = modifiers;
    return DeliverInput(hwnd, e);
}

bool InjectMouseLeave(HWND hwnd) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseLeave;
    return DeliverInput(hwnd, e);
}

// On its own this yields WM_CHAR only for the keys KeyCharacter knows. Typing a plain letter takes
// an InjectText call besides.
bool InjectKey(HWND hwnd, WPARAM vk, bool down, uint32_t modifiers, bool repeat) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.vk = vk;
    e.down = down;
    e.modifiers = modifiers;
    e.repeat = repeat;
    return DeliverInput(hwnd, e);
}

// The modifiers stay 0, so while these characters are handled GetKeyState reports Shift, Control
// and Alt as up.
bool InjectText(HWND hwnd, const std::u16string& text) {
    InputEvent e;
    e.kind = InputEvent::Kind::Text;
    e.text = text;
    return DeliverInput(hwnd, e);
}

bool InjectText(HWND hwnd, const std::string& utf8) { return InjectText(hwnd, FromUtf8Replacing(utf8)); }

}  // namespace plat
