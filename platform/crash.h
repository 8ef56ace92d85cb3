#pragma once
// The unhandled-exception filter and the crash-dump library's entry.
//
// Fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and an uncaught C++ exception
// reach the filter, on an alternate signal stack so that a stack overflow does too.
// Everything the filter calls must be safe inside a signal handler: no allocation, no
// stdio, no locks another thread may hold.

#include <cstdint>

#include "platform/kernel.h"

namespace plat {

// What the filter gets for a crash.
struct EXCEPTION_POINTERS {
    int signalNumber = 0;           // SIGABRT for an uncaught C++ exception
    int signalCode = 0;             // si_code; SI_USER for a signal sent from outside
    uintptr_t faultAddress = 0;     // si_addr, or the instruction for a signal without one
    const void* context = nullptr;  // the faulting thread's ucontext_t
    DWORD threadId = 0;             // the faulting thread's kernel id
};

constexpr long EXCEPTION_CONTINUE_SEARCH = 0;  // the default handling: the signal kills
constexpr long EXCEPTION_EXECUTE_HANDLER = 1;  // the process ends quietly, code 128+signal

using TopLevelExceptionFilter = long (*)(EXCEPTION_POINTERS* pointers);

// Installs the handlers on first use and sets the alternate stack of the calling thread;
// returns the previous filter. A second crash while the filter runs, on the same thread,
// gets the default handling; other crashing threads wait for the first to end the process.
// In a process that installs the filter, every thread started through pthread_create
// (before the filter or after, by any library) gets an alternate stack of its own.
TopLevelExceptionFilter SetUnhandledExceptionFilter(TopLevelExceptionFilter filter);

// The calling thread's alternate stack, so its stack overflow is caught too.
bool InstallCrashStack();
// Unmaps the calling thread's alternate stack again, if InstallCrashStack made one.
void ReleaseCrashStack();

// True while a tracer is attached (TracerPid in /proc/self/status).
bool IsDebuggerPresent();

// A file for the crash path, created without allocating: "c:\name" (either case) lies in
// the host's drive C:, other drives are refused. Created new, for reading and writing, for
// the owner alone (a dump holds the process's memory). Nothing already there is written
// through: a symbolic link of that name is removed first, any other file makes it fail.
// -1 on failure; closed with CloseCrashFile.
int CreateCrashFile(const char* windowsPath);
void CloseCrashFile(int file);

// The process, as the dump library's entry takes it.
using ProcessHandle = void*;
ProcessHandle GetCurrentProcess();
DWORD GetCurrentProcessId();

// The entry "MiniDumpWriteDump" of "DbgHelp.dll".
enum MINIDUMP_TYPE : uint32_t {
    MiniDumpNormal = 0x0,
    MiniDumpWithDataSegs = 0x1,
};

struct MINIDUMP_EXCEPTION_INFORMATION {
    DWORD ThreadId = 0;
    EXCEPTION_POINTERS* ExceptionPointers = nullptr;
    int ClientPointers = 0;  // pointers of another process: not supported
};

struct MINIDUMP_USER_STREAM_INFORMATION;
struct MINIDUMP_CALLBACK_INFORMATION;

// Writes a minidump of the current process into an open file; nonzero on success. With
// no exception information the calling thread's own state is written.
using MiniDumpWriteDumpProc = int (*)(ProcessHandle process, DWORD processId, int file, MINIDUMP_TYPE type,
                                      const MINIDUMP_EXCEPTION_INFORMATION* exception,
                                      const MINIDUMP_USER_STREAM_INFORMATION* userStreams,
                                      const MINIDUMP_CALLBACK_INFORMATION* callback);

}  // namespace plat
