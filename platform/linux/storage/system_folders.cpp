/*
 * Answers the Windows queries for the temp and system folders and makes temp file names. Callers
 * are given fixed Windows paths, while MapPath finds the host folders behind them, which are
 * created on request. GetTempFileNameW works in the folder it is handed and reserves a free name
 * by creating the file on the host, unless the caller supplies the number.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/host.h"
#include "platform/linux/host_internal.h"
#include "platform/linux/storage/device_handle.h"
#include "platform/linux/storage/system_tools.h"
#include "platform/time.h"
#include "platform/utf8.h"

namespace plat {
namespace {

constexpr const char16_t* kTempPath = u"C:\\Windows\\Temp\\";
constexpr const char16_t* kSystemPath = u"C:\\Windows\\System32";

// Windows' convention for both folder queries: the length on success, the size needed
// (with the terminator) when the buffer is short.
DWORD CopyOut(std::u16string_view text, char16_t* buffer, DWORD size) {
    // The temp path has 16 characters: a buffer of 17 receives it and the result is 16, while a
    // buffer of 16 stays untouched and the result is 17. A result not below the buffer size
    // therefore means that nothing was copied.
    if (!buffer || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = u'\0';
    return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer) {
    std::string folder = MapPath(ToUtf8Replacing(kTempPath));
    if (folder.empty() || !detail::MakeDirectories(folder, 0755)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return CopyOut(kTempPath, buffer, bufferLength);
}

UINT GetSystemDirectoryW(char16_t* buffer, UINT size) {
    // Called for its effect as well: it creates the folder and tries to install diskpart.exe
    // before the path is given out.
    if (storage::SystemFolder().empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return CopyOut(kSystemPath, buffer, size);
}

UINT GetTempFileNameW(const char16_t* path, const char16_t* prefix, UINT unique, char16_t* name) {
    if (!path || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    storage::EnsureDriveResolver();
    std::u16string folder(path);
    std::string hostFolder = MapPath(ToUtf8Replacing(folder));
    if (hostFolder.empty() || access(hostFolder.c_str(), W_OK) != 0) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    // At most three characters of the prefix are used, and a null prefix adds nothing.
    folder.append(std::u16string_view(prefix ? prefix : u"").substr(0, 3));

    auto nameOf = [&](UINT number) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X.TMP", number);
        return folder + FromUtf8Replacing(hex);
    };
    auto store = [&](const std::u16string& full, UINT number) -> UINT {
        if (full.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        full.copy(name, full.size());
        name[full.size()] = u'\0';
        return number;
    };

    // A number from the caller is cut to 16 bits and merely formatted: 0x12345 ends in 2345.TMP,
    // and no file is created or looked for.
    if (unique != 0) return store(nameOf(unique & 0xFFFF), unique & 0xFFFF);

    // Numbers are 16 bits wide; start somewhere that differs between calls and processes.
    UINT start = static_cast<UINT>((TickCountMs() ^ static_cast<uint64_t>(getpid()) * 2654435761u) & 0xFFFF);
    for (UINT i = 0; i < 0xFFFF; ++i) {
        // Gives 1 to 0xFFFF and never 0, which would read as failure; the 0xFFFF rounds try each
        // number once. From start 0xFFFE the first number is 0xFFFF and the next is 1.
        UINT number = (start + i) % 0xFFFF + 1;
        std::u16string full = nameOf(number);
        // Lets store report the overflow before a file is created whose name could not be
        // returned.
        if (full.size() >= MAX_PATH) return store(full, number);
        std::string host = MapPath(ToUtf8Replacing(full));
        // O_EXCL makes the check and the creation one step, so two processes cannot claim the same
        // name. EEXIST moves on to the next number, while other errors end the search.
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            SetLastError(ERROR_SUCCESS);
            return store(full, number);
        }
        if (errno != EEXIST) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}  // namespace plat
