#pragma once
// The crash dump: the unhandled-exception filter of the process and the writer it runs.
// Both run inside a signal handler and allocate nothing.

#include <cstddef>

#include "platform/crash.h"
#include "platform/time.h"

constexpr size_t kDumpFileNameSize = 260;

// "c:\KeystowDump_v1.0-20240131-235959.dmp" for that local time.
void BuildDumpFileName(const plat::SYSTEMTIME& time, char (&name)[kDumpFileNameSize]);

// Writes a minidump with data segments into the root of drive C:. 1 when the file was
// created and written, -1 when the dump library, its entry or the file could not be had.
int WriteCrashDump(plat::EXCEPTION_POINTERS* pointers);

// With a debugger attached: EXCEPTION_CONTINUE_SEARCH and no dump. Otherwise the dump;
// EXCEPTION_EXECUTE_HANDLER when it was written, else the default handling ends the process.
long CrashDumpFilter(plat::EXCEPTION_POINTERS* pointers);
