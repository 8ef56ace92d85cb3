#pragma once
// Run-time libraries by their Windows names. "DbgHelp.dll" is the crash-dump library
// libtessaly_dbghelp.so beside the executable, "TessalyAtk.dll" the toolkit's
// accessibility bridge libtessaly_atk.so beside it, "d3d9.dll" the graphics runtime
// libGL.so.1; names compare without regard to case, any other name fails to load.
//
//   TESSALY_LIBRARY_MAP  "name=path;name=path": replaces the target of a name, so a
//                        test can make a runtime go missing
//                        ("d3d9.dll=/nonexistent/libGL.so.1"); read at every load

#include "platform/kernel.h"

namespace plat {

struct ModuleObject;
using HMODULE = ModuleObject*;
using HINSTANCE = HMODULE;
using FARPROC = void (*)();

// Loading a library that is already loaded only counts a reference, without allocating
// or taking the dynamic loader's locks, so a crash handler may load one that was
// loaded before. Null on failure (last error ERROR_MOD_NOT_FOUND).
HMODULE LoadLibrary(const char* name);
bool FreeLibrary(HMODULE module);

// Whether LoadLibrary(name) finds a library: a shared object for this machine where the
// dynamic loader would look for it. Only reads the file's header, so it costs next to
// nothing of what loading it does.
bool LibraryExists(const char* name);

// Null (last error ERROR_PROC_NOT_FOUND) when the library has no such export. A name
// looked up once is remembered, so a crash handler can look it up again safely.
FARPROC GetProcAddress(HMODULE module, const char* name);

// Null name: the executable, whose module holds the product's resources. Otherwise a
// loaded library of that name, without counting a reference; null when none is.
HMODULE GetModuleHandle(const char* name);

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

}  // namespace plat
