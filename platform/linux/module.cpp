/*
 * Gives the running program's path in Windows form. ExecutablePath builds it on first use and
 * keeps it, even if empty after a failure; GetModuleFileName copies it out and reports through
 * both the returned length and the last error.
 */
#include "platform/module.h"

#include <unistd.h>

#include <cstring>

#include "platform/codepage.h"

namespace plat {

std::u16string ExecutablePath() {
    // Read once: the executable cannot move under a running process in any way we honour.
    static const std::u16string path = [] {
        char native[4096];
        ssize_t n = readlink("/proc/self/exe", native, sizeof native - 1);
        if (n <= 0) return std::u16string();
        // "/opt/app/tool" ends up as "Z:\opt\app\tool".
        std::u16string wide = u"Z:" + MultiByteToWide(CP_UTF8, std::string_view(native, static_cast<size_t>(n)));
        for (char16_t& c : wide)
            if (c == u'/') c = u'\\';
        return wide;
    }();
    return path;
}

DWORD GetModuleFileName(HMODULE module, char16_t* buffer, DWORD size) {
    if (module && module != GetModuleHandle(nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::u16string path = ExecutablePath();
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // The zero needs room too: a path of 20 units in a buffer of 20 is cut to 19, and the returned
    // 20, equal to size, signals the cut.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), (size - 1) * sizeof(char16_t));
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.data(), path.size() * sizeof(char16_t));
    buffer[path.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

}  // namespace plat
