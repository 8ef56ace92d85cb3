#pragma once
// Codes shared between the device service's starters, its worker and the window that
// receives the results.

#include "platform/window.h"

// Command codes: choose the worker's handler.
constexpr int CMD_CREATE_PASSWORD = 1;
constexpr int CMD_VERIFY_PASSWORD = 2;
constexpr int CMD_CHECK_FINGER = 4;
constexpr int CMD_ADD_FINGER = 5;
constexpr int CMD_CREATE_PARTITION = 8;
constexpr int CMD_MODIFY_PASSWORD = 11;

// Request codes: the caller's, echoed as wParam of WM_CMD_RESULT.
constexpr int REQ_CREATE_PASSWORD = 1;
constexpr int REQ_VERIFY_PASSWORD = 2;
constexpr int REQ_FINGER_LOGIN = 3;
constexpr int REQ_ADD_FINGER = 4;
constexpr int REQ_CREATE_PARTITION = 7;
constexpr int REQ_FINGER_RECOVERY = 8;
constexpr int REQ_MODIFY_PASSWORD = 11;

// wParam request code, lParam status; posted once per started command.
constexpr plat::UINT WM_CMD_RESULT = plat::WM_USER + 1100;
// wParam event code, lParam value (captures so far while enrolling).
constexpr plat::UINT WM_FINGER_EVENT = plat::WM_USER + 1101;

// Event codes of WM_FINGER_EVENT.
constexpr int FINGER_EVENT_NO_FINGER = 1;  // enrolling: sensor empty; checking: waiting
constexpr int FINGER_EVENT_PLACED = 2;     // a capture or the match starts
constexpr int FINGER_EVENT_STILL_ON = 3;   // finger stays, or capture accepted and more needed
constexpr int FINGER_EVENT_FAILED = 4;     // capture failed, place the finger again
constexpr int FINGER_EVENT_COMPLETE = 5;
constexpr int FINGER_EVENT_MOVE = 7;  // place the finger at another position

// The service's own statuses beside the SDK's.
constexpr int STATUS_CANCELLED = 1;
constexpr int STATUS_FP_MODE_FAILED = 2;
constexpr int STATUS_NO_MATCH = 3;
constexpr int STATUS_REOPEN_FAILED = -100;
constexpr int STATUS_NOT_BACK = -101;
constexpr int STATUS_PASSWORD_UNREADABLE = -102;
constexpr int STATUS_PASSWORD_REFUSED = -103;
constexpr int STATUS_FORMAT_FAILED = -104;
