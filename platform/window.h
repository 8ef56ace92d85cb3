#pragma once
// Window handles, message queues, posting and sending, timers, enabling, top-level
// search and broadcasts. Handles are opaque and checked at every use: a message to a
// destroyed window fails with ERROR_INVALID_WINDOW_HANDLE, nothing dangles.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel.h"

namespace plat {

struct WindowObject;
using HWND = WindowObject*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// Mouse-message wParam flags.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_CLOSE = 0xF060;

// Virtual keys of WM_KEYDOWN; letters and digits are their upper-case ASCII codes.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F1 = 0x70;  // VK_F1 + n - 1 is Fn, up to F12

// Styles the client passes; WS_VISIBLE shows the window at creation.
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000;

// Position or size left to the system: the window opens at the top left with no size.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;

// Parameters are packed as on the original platform: mouse position in lParam as
// x | (y << 16), signed 16-bit each.
constexpr LPARAM MakePointParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}
constexpr int PointParamX(LPARAM p) { return static_cast<int16_t>(p & 0xFFFF); }
constexpr int PointParamY(LPARAM p) { return static_cast<int16_t>((p >> 16) & 0xFFFF); }

// What a window does with its messages.
class WindowProcedure {
public:
    virtual ~WindowProcedure() = default;
    virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// On screen, an owned window or one with WS_EX_DLGMODALFRAME is a dialog that the window
// manager keeps above its owner; an unowned WS_EX_TOOLWINDOW window is a utility window.
// WS_EX_TOOLWINDOW windows stay off the taskbar; WS_EX_NOACTIVATE ones never take the
// keyboard focus, not even when clicked.
struct CreateParams {
    std::string className;
    std::u16string title;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    HWND owner = nullptr;  // a top-level window owned by another
    int x = 0, y = 0, width = 0, height = 0;
    bool native = true;  // false: a message-only window without anything on screen
};

// The window belongs to the calling thread, whose queue receives its messages. The
// procedure gets WM_CREATE (lParam: the CreateParams; -1 refuses the window) before this
// returns; it must outlive the window. A window still alive when its thread ends is
// dropped without further messages.
HWND CreateWindowEx(const CreateParams& params, WindowProcedure* procedure);

// WM_DESTROY, then WM_NCDESTROY, then the handle is invalid. Owned windows go first.
// Only the window's own thread may destroy it; its timers, queued messages and waiting
// senders go with it.
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// Returns at once, from any thread; false for an invalid window.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// On the window's thread a direct call. From another thread it waits until the window's
// thread has handled the message; that thread handles sent messages in GetMessage, in
// nested modal loops and in WaitMessage. Fails at once (0, ERROR_INVALID_WINDOW_HANDLE)
// for an invalid window, or when the window is destroyed before it handled the message.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// Blocks for the next posted message of this thread (handling sent messages and native
// input meanwhile); false when it is WM_QUIT, whose code is then in msg->wParam.
bool GetMessage(MSG* msg);
// Non-blocking; removes the message when remove is true.
bool PeekMessage(MSG* msg, bool remove);
// Hands a message to its window's procedure; nothing for an invalid window.
LRESULT DispatchMessage(const MSG& msg);
// Waits until a message arrives for this thread; handling a sent message also ends it.
void WaitMessage();
void PostQuitMessage(int exitCode);

// Calls the procedure of hwnd directly (no queue); 0 for an invalid window.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Timers by id on a window, delivered as WM_TIMER (wParam = id); starting an id that
// runs replaces its period. The period is nominal and scaled.
bool SetTimer(HWND hwnd, UINT_PTR id, UINT nominalMilliseconds);
bool KillTimer(HWND hwnd, UINT_PTR id);

// A disabled window gets no mouse or keyboard input (posted and sent messages still
// arrive). Returns whether it was disabled before, as the original does.
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);
// WM_SHOWWINDOW when visibility changes. Returns whether it was visible before, as the
// original does.
bool ShowWindow(HWND hwnd, int command);
bool IsWindowVisible(HWND hwnd);

struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
};
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
bool GetWindowRect(HWND hwnd, RECT* rect);

std::string GetClassName(HWND hwnd);
std::u16string GetWindowText(HWND hwnd);
bool SetWindowText(HWND hwnd, const std::u16string& text);
HWND GetWindowOwner(HWND hwnd);

// Every window counts as top-level, message-only ones too: they stand in for the
// system's windows in headless runs.
// Top-level windows of this process, front to back.
std::vector<HWND> EnumTopLevelWindows();
// The first top-level window of that class and title; null matches any.
HWND FindWindow(const char* className, const char16_t* title);

// Posts WM_DEVICECHANGE with the event to every top-level window.
void BroadcastDeviceChange(WPARAM event);

}  // namespace plat
