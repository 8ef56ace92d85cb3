/*
 * Turns an unhandled exception into a dump file. The filter decides whether to dump and calls the
 * writer, which finds the dump function at run time, has a name built from the local time and
 * passes the open file on. Each exit from the writer gives back the library and file it had
 * obtained.
 */
#include "app/crash_dump.h"

#include <cstdio>

#include "platform/kernel.h"
#include "platform/library.h"

namespace {
constexpr char kDumpPrefix[] = "KeystowDump_v1.0";
}

// The name is only as fine as a second, so two dumps within the same second get the same name.
void BuildDumpFileName(const plat::SYSTEMTIME& time, char (&name)[kDumpFileNameSize]) {
    // snprintf of a string and integers takes no lock and allocates nothing in glibc.
    snprintf(name, sizeof name, "c:\\%s-%04d%02d%02d-%02d%02d%02d.dmp", kDumpPrefix, time.wYear, time.wMonth, time.wDay,
             time.wHour, time.wMinute, time.wSecond);
}

int WriteCrashDump(plat::EXCEPTION_POINTERS* pointers) {
    plat::HMODULE dbghelp = plat::LoadLibrary("DbgHelp.dll");
    if (!dbghelp) return -1;
    auto writeDump = reinterpret_cast<plat::MiniDumpWriteDumpProc>(plat::GetProcAddress(dbghelp, "MiniDumpWriteDump"));
    if (!writeDump) {
        plat::FreeLibrary(dbghelp);
        return -1;
    }
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    char name[kDumpFileNameSize];
    BuildDumpFileName(now, name);
    int file = plat::CreateCrashFile(name);
    if (file < 0) {
        plat::FreeLibrary(dbghelp);
        return -1;
    }
    // Filled in either way but handed over only when pointers is not null; ClientPointers 0 says
    // the addresses belong to this process.
    plat::MINIDUMP_EXCEPTION_INFORMATION information;
    information.ThreadId = plat::GetCurrentThreadId();
    information.ExceptionPointers = pointers;
    information.ClientPointers = 0;
    // The writer's own result is not examined: a partial dump is still worth keeping.
    writeDump(plat::GetCurrentProcess(), plat::GetCurrentProcessId(), file, plat::MiniDumpWithDataSegs,
              pointers ? &information : nullptr, nullptr, nullptr);
    plat::CloseCrashFile(file);
    plat::FreeLibrary(dbghelp);
    return 1;
}

long CrashDumpFilter(plat::EXCEPTION_POINTERS* pointers) {
    if (plat::IsDebuggerPresent()) return plat::EXCEPTION_CONTINUE_SEARCH;
    // Only a result of 1 claims the exception; -1 passes it on.
    return WriteCrashDump(pointers) == 1 ? plat::EXCEPTION_EXECUTE_HANDLER : plat::EXCEPTION_CONTINUE_SEARCH;
}
