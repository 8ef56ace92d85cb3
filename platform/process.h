#pragma once
// Starting a process through the shell, waiting for it and reading its exit code.
//
// There is no command interpreter here: "cmd.exe" with the parameters
// "/c diskpart.exe /s <script> > nul" runs the disk tool with the script path as one
// argument and its output discarded; nothing else is run, so no character of the path
// can change what runs. Every other file or parameter form fails with
// ERROR_FILE_NOT_FOUND (no such program) or ERROR_INVALID_PARAMETER.

#include <cstdint>

#include "platform/kernel.h"
#include "platform/window.h"

namespace plat {

constexpr uint32_t SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr uint32_t SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFOA {
    DWORD cbSize = sizeof(SHELLEXECUTEINFOA);
    uint32_t fMask = 0;
    HWND hwnd = nullptr;                 // accepted, unused
    const char* lpVerb = nullptr;        // null or "open"
    const char* lpFile = nullptr;        // "cmd.exe"
    const char* lpParameters = nullptr;  // ANSI code page
    const char* lpDirectory = nullptr;   // accepted, unused
    int nShow = 0;                       // SW_HIDE or any other: nothing is shown
    HANDLE hProcess = nullptr;           // out, with SEE_MASK_NOCLOSEPROCESS
};

// True once the process runs. With SEE_MASK_NOCLOSEPROCESS, hProcess is a handle that
// WaitForSingleObject waits on (signalled when the process ended) and that CloseHandle
// releases. Without it nothing waits for the process; it is reaped when it ends.
bool ShellExecuteExA(SHELLEXECUTEINFOA* info);

// STILL_ACTIVE while it runs; the exit status once it ended (a signal's number plus 128).
bool GetExitCodeProcess(HANDLE process, DWORD* exitCode);

}  // namespace plat
