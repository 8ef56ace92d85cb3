#pragma once
// The running executable's own path, in the form Windows gives it.

#include <cstdint>
#include <string>

#include "platform/kernel.h"
#include "platform/library.h"

namespace plat {

// GetModuleFileName: for a null module (or GetModuleHandle(nullptr)) the executable's path on drive Z: (the native
// root), e.g. "Z:\work\main\build\bin\tessaly"; MapPath maps it back. Copies at most
// size - 1 units and a terminator; returns the units copied, or size with the last error
// ERROR_INSUFFICIENT_BUFFER when the path was cut. Other modules: 0, ERROR_INVALID_HANDLE.
DWORD GetModuleFileName(HMODULE module, char16_t* buffer, DWORD size);

// The whole path of the executable in the same form.
std::u16string ExecutablePath();

}  // namespace plat
