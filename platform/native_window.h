#pragma once
// The screen side of windows: the pixel surface the toolkit paints into, focus, cursor,
// clipboard, icon, the draggable caption, the screen and synthetic input.
//
// Native windows are SDL windows and all live on one UI thread, the first thread that
// created one. With SDL_VIDEODRIVER=offscreen the same code runs without a display.
// Windows created with native=false have everything here too except the screen: they
// paint into the same kind of buffer and take injected input, so tests can drive the
// toolkit without SDL.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat {

// --- Painting -----------------------------------------------------------------------
//
// Every window has a 32-bit premultiplied ARGB surface of its size (cairo's
// CAIRO_FORMAT_ARGB32: one native-endian uint32 per pixel, alpha in the high byte). Where
// the screen offers a buffer in that layout (SDL's window surface on X11 and offscreen)
// the surface is that very buffer, so paint reaches the screen without a copy; elsewhere
// it is the window's own, uploaded as it is presented.
//
// Window coordinates (positions, sizes, input, invalidation) are in units; the surface is
// in device pixels, GetWindowScale of them to a unit.

struct PaintSurface {
    uint32_t* pixels = nullptr;  // valid until the window is resized or destroyed
    int width = 0;               // in pixels
    int height = 0;
    int stride = 0;    // bytes per row
    RECT dirty;        // the pixels that need drawing; the whole buffer is writable
    double scale = 1;  // pixels per window unit
};

// Device pixels per window unit: the desktop's scale when the window was made.
// TESSALY_SCALE when set, else GDK_SCALE, else the X resources' Xft.dpi / 96, on Wayland
// the output's scale; rounded to a quarter within 1 to 4. 1 on a plain display and for
// windows without a screen.
double GetWindowScale(HWND hwnd);

// Marks part of the window (null: all of it) for painting. Rectangles add up into one
// bounding rectangle and the thread's loop raises a single WM_PAINT for it once no
// posted message is waiting. Showing, exposing and resizing invalidate the whole window.
bool InvalidateRect(HWND hwnd, const RECT* rect);

// Inside WM_PAINT: takes over the invalid area (it is then no longer invalid).
bool BeginPaint(HWND hwnd, PaintSurface* surface);
// Shows surface.dirty on screen and keeps it as the last presented frame.
bool EndPaint(HWND hwnd, const PaintSurface& surface);

// For painting outside WM_PAINT; dirty is the current invalid area, left invalid.
bool GetWindowPixels(HWND hwnd, PaintSurface* surface);
// Shows a part of the buffer (null: all of it), in its pixels.
bool PresentWindow(HWND hwnd, const RECT* dirty);

// True where the screen blends the window's transparent pixels over what lies beneath
// (a compositor), and for the offscreen driver and windows without a screen, whose
// frames keep their alpha as a compositor would take it. Elsewhere transparent pixels
// show black.
bool IsWindowComposited(HWND hwnd);

// Cuts a window that is not composited to a rectangle with rounded corners (window units;
// the ellipse's size as CreateRoundRectRgn takes it): outside it the window neither shows
// nor takes input. False where the display cannot, or the window is composited.
bool SetWindowRoundRegion(HWND hwnd, const RECT& rect, int ellipseWidth, int ellipseHeight);

struct WindowFrame {
    int width = 0;  // in pixels, as the surface
    int height = 0;
    std::vector<uint32_t> pixels;  // premultiplied ARGB, rows of width pixels
};
// The last presented frame, for screenshots; empty until one is presented at the
// window's current size. From any thread: it is read on the window's thread between two
// of its messages, so a thread that is busy holds the caller up.
bool CaptureWindowFrame(HWND hwnd, WindowFrame* frame);

// --- Window on screen ---------------------------------------------------------------

// Window-coordinate test of the caption band: true where a press should drag the window
// (the band less its buttons). Called on the UI thread while native events are read.
using CaptionHitTest = std::function<bool(int x, int y)>;
bool SetCaptionHitTest(HWND hwnd, CaptionHitTest isCaption);

// Centres on the owner when it has a visible one, else on the screen, and keeps the
// window inside the screen.
bool CenterWindow(HWND hwnd);

// Usable area of the primary screen; a 1024x768 screen while no native window exists.
RECT GetScreenWorkArea();

// Pixels are premultiplied ARGB like the surface, rows of width pixels.
bool SetWindowIcon(HWND hwnd, int width, int height, const uint32_t* pixels);

bool IsIconic(HWND hwnd);

// Tells the window manager that the window runs modally over its owner, which whoever
// runs it disables meanwhile (_NET_WM_STATE_MODAL on X11), so that the manager keeps it
// above the owner and gives it the focus when the owner is clicked.
bool SetWindowModalState(HWND hwnd, bool modal);

// --- Focus, keyboard state, cursor, clipboard ---------------------------------------

// The window of this thread that takes keyboard input; WM_KILLFOCUS goes to the one that
// had it, then WM_SETFOCUS to the new one. Raises a native window and gives it the
// display's keyboard focus (where no window manager does, the platform does it itself),
// with the windows it owns kept above it. Refused for WS_EX_NOACTIVATE windows.
//
// As on the original, a press on a window activates it before the press arrives; a
// disabled window hands the activation to the popup it is disabled for (the frontmost
// enabled window it owns, directly or through others). When the focused window is
// destroyed, the focus passes to its owner if that is shown and enabled.
HWND SetFocus(HWND hwnd);
HWND GetFocus();

// High bit set while the key is down, as seen by the input message being handled.
// Knows VK_SHIFT, VK_CONTROL, VK_MENU and the keys that came through WM_KEYDOWN.
int16_t GetKeyState(WPARAM vk);

enum class CursorShape { Arrow, Hand, IBeam };
// The toolkit sets the shape for what the mouse is over; false without native windows.
bool SetCursorShape(CursorShape shape);

// The system clipboard while native windows exist, a process-wide text otherwise.
bool SetClipboardText(const std::u16string& text);
std::u16string GetClipboardText();

// --- Input --------------------------------------------------------------------------
//
// Native events and injected ones enter the same path: the window must exist and be
// enabled, then the input is queued on the window's thread as the messages below and
// comes out of GetMessage in order with posted messages. A window disabled before its
// input is taken from the queue loses that input too.
//
//   mouse    WM_MOUSEMOVE, WM_LBUTTONDOWN / WM_LBUTTONDBLCLK (even click counts) /
//            WM_LBUTTONUP, WM_RBUTTONDOWN / WM_RBUTTONUP, WM_MOUSEWHEEL, WM_MOUSELEAVE;
//            lParam is MakePointParam of window coordinates (also for the wheel),
//            wParam holds MK_ flags; the wheel adds its delta (120 a notch, positive
//            away from the user) as a signed high word of wParam.
//   keys     WM_KEYDOWN / WM_KEYUP with the VK_ code; lParam bit 30 set on auto-repeat.
//            Backspace, Tab, Escape and Enter also give WM_CHAR 8, 9, 27, 13, and Ctrl
//            with a letter gives its control code (Ctrl+A is 1), as on the original.
//   text     WM_CHAR per UTF-16 unit.

constexpr uint32_t MOD_SHIFT = 0x1;
constexpr uint32_t MOD_CONTROL = 0x2;
constexpr uint32_t MOD_ALT = 0x4;

enum class MouseButton { Left, Right };

// Each returns false when the window is invalid or disabled (the input is dropped).
bool InjectMouseMove(HWND hwnd, int x, int y, uint32_t modifiers = 0);
bool InjectMouseButton(HWND hwnd, int x, int y, MouseButton button, bool down, int clicks = 1, uint32_t modifiers = 0);
bool InjectMouseWheel(HWND hwnd, int x, int y, int notches, uint32_t modifiers = 0);
bool InjectMouseLeave(HWND hwnd);
bool InjectKey(HWND hwnd, WPARAM vk, bool down, uint32_t modifiers = 0, bool repeat = false);
bool InjectText(HWND hwnd, const std::u16string& text);
bool InjectText(HWND hwnd, const std::string& utf8);

}  // namespace plat
