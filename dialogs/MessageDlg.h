#pragma once
// The skinned modal message dialog and the progress window built on it.

#include "platform/window.h"

constexpr int MSGDLG_RENAME = 1;    // name field, Cancel and OK; the name goes to resultBuffer
constexpr int MSGDLG_QUESTION = 2;  // Cancel and OK
constexpr int MSGDLG_PROGRESS = 3;  // progress bar, OK once the result arrives
constexpr int MSGDLG_NOTICE = 5;    // OK

// Tells a progress window to show its result: lParam points at the UTF-16 text.
constexpr plat::UINT WM_PROGRESS_UPDATE = plat::WM_USER + 2234;

// Modal; 1 when confirmed, 0 otherwise. resultBuffer (26 bytes, rename mode only) gets
// the entered name in the ANSI code page, zero-terminated.
int ShowMessageDlg(plat::HWND owner, const char16_t* text, int mode, char* resultBuffer);

// Non-modal; the window deletes itself when it closes.
plat::HWND ShowProgressDlg(plat::HWND owner, const char16_t* text);
