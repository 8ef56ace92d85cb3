#pragma once
// The SDL side of native windows. SDL video belongs to the first thread that creates a
// native window; every call here except NativeWake and NativeVideoReady runs on it.

#include <string>

#include "platform/linux/window_record.h"

namespace plat::detail {

// Opens SDL video on the calling thread, once. False when it cannot, or when another
// thread owns it.
bool NativeEnsureVideo();
bool NativeVideoReady();
bool IsNativeThread();

bool NativeCreate(WindowRecord& window);  // hidden, borderless
void NativeDestroy(WindowRecord& window);
void NativeShow(WindowRecord& window, int command);
void NativeMove(WindowRecord& window, const RECT& rect);
// SDL's screen coordinates per window unit, as the latest window was made with.
double NativeScreenUnits();
void NativeSetTitle(WindowRecord& window, const std::u16string& title);
// Raises the window; where no window manager runs, also gives it the display's keyboard
// focus and raises the windows it owns above it.
void NativeRaise(WindowRecord& window);

// Drawing (native_present.cpp). The hints and flags SDL_CreateWindow needs for it, then
// what the window draws with; false (said on stderr) when it cannot be drawn at all.
uint32_t NativePrepareCreation();
bool NativeAttachDrawing(WindowRecord& window);
void NativeDetachDrawing(WindowRecord& window);
// The screen's own buffer, when cairo can draw into it; false: the window paints into
// pixels of its own, which NativePresent then hands over.
bool NativeDirectTarget(WindowRecord& window, PixelTarget* target);
// Shows that part of window.target.
void NativePresent(WindowRecord& window, const RECT& dirty);
// Cuts the window to a rectangle with rounded corners, in pixels; false where the
// display cannot.
bool NativeShape(WindowRecord& window, const RECT& rect, double ellipseWidth, double ellipseHeight);

// Translates every pending SDL event into window messages and input.
void NativePump();
// Whether the loop waits inside SDL (a driver with events of its own) or on the queue's
// condition variable (offscreen: nothing arrives that we did not cause).
bool NativeWaitsForEvents();
// Waits for one SDL event up to timeoutMs (-1: no limit) and handles it.
void NativeWait(int timeoutMs);
// From any thread: ends a NativeWait at once.
void NativeWake();

}  // namespace plat::detail
