#pragma once
// Files on Windows-style paths, mapped into the host (plat::MapPath), the temporary
// folder and the system folder. Narrow paths are in the system ANSI code page, wide
// ones UTF-16. Every call sets the last error on failure as Windows does.

#include <cstdint>

#include "platform/kernel.h"

namespace plat {

using UINT = uint32_t;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_DIRECTORY = 267;

constexpr UINT MAX_PATH = 260;

// What CreateFile returns on failure (not null, as on Windows).
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~uintptr_t{0});

// Opens a file, or a volume: "\\.\E:" and the drive's own device and volume paths open
// the volume or disk itself (for DeviceIoControl, see platform/storage.h). Sharing is
// honoured between handles of this process: a second open that the first one's share
// mode forbids fails with ERROR_SHARING_VIOLATION. A missing file gives
// ERROR_FILE_NOT_FOUND, a missing folder, an unknown drive or an empty path
// ERROR_PATH_NOT_FOUND, a volume or drive path that names nothing attached
// ERROR_FILE_NOT_FOUND. Success sets the last error to 0, or to ERROR_ALREADY_EXISTS when
// CREATE_ALWAYS or OPEN_ALWAYS found the file.
// The security attributes and the template are accepted and ignored; so are the
// attribute flags. The handle is closed with CloseHandle.
HANDLE CreateFileA(const char* path, DWORD access, DWORD share, void* securityAttributes, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD share, void* securityAttributes, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);

// The overlapped argument must be null (no asynchronous I/O here).
bool ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped);
bool WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped);

bool DeleteFileA(const char* path);
bool DeleteFileW(const char16_t* path);

// The temporary folder, "C:\Windows\Temp\" (with the final backslash), created in the host.
// Returns the length without the terminator; when the buffer is too small, the size it
// needs including the terminator (nothing written); 0 on failure.
DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer);

// "<path>\<first three characters of prefix><hex>.TMP" into name (MAX_PATH characters).
// unique 0: picks an unused number and creates the empty file; otherwise uses that number
// and creates nothing. Returns the number used, 0 on failure (last error set).
UINT GetTempFileNameW(const char16_t* path, const char16_t* prefix, UINT unique, char16_t* name);

// "C:\Windows\System32", created in the host with the system tools installed in it
// (diskpart.exe). Return value as GetTempPathW.
UINT GetSystemDirectoryW(char16_t* buffer, UINT size);

}  // namespace plat
