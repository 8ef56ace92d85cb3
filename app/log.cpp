#include "app/log.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/time.h"

namespace {

constexpr size_t kMaxMessage = 1023;
constexpr int kNameColumns = 80;

// The one process-wide lock; lines from different threads never interleave and the file
// is never open twice at once.
class DiagnosticLog {
public:
    DiagnosticLog() : m_hMutex(plat::CreateMutex(nullptr)) {}
    ~DiagnosticLog() { plat::CloseHandle(m_hMutex); }
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    plat::HANDLE m_hMutex;

    // Mapping the path costs allocations; redo it only when the host folder changes.
    // Called with the lock held.
    const std::string& FilePath() {
        const std::string& host = plat::HostDir();
        if (m_path.empty() || host != m_host) {
            m_host = host;
            m_path = plat::MapPath("C:\\Keystash.log");
        }
        return m_path;
    }

private:
    std::string m_host;
    std::string m_path;
};

DiagnosticLog g_log;

void PutDigits(char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void WriteLine(const char* sourceFile, const char* function, long line, const char* message) {
    static const char kBlanks[kNameColumns + 1] =
        "                                                                                ";

    const char* file = sourceFile ? sourceFile : "";
    const char* func = function ? function : "";
    size_t fileLength = std::strlen(file);
    size_t funcLength = std::strlen(func);
    size_t messageLength = strnlen(message, kMaxMessage);
    char number[10];
    int digits = std::snprintf(number, sizeof number, "%ld", line);
    if (digits < 0)
        digits = 0;
    else if (digits >= static_cast<int>(sizeof number))
        digits = sizeof number - 1;
    long fill = kNameColumns - static_cast<long>(fileLength) - static_cast<long>(funcLength) - digits;
    if (fill < 0)
        fill = 0;

    // "%04d-%02d-%02d %02d:%02d:%02d  " and the blank before the file name.
    plat::SYSTEMTIME now {};
    plat::GetLocalTime(&now);
    char stamp[] = "0000-00-00 00:00:00   ";
    PutDigits(stamp, now.wYear, 4);
    PutDigits(stamp + 5, now.wMonth, 2);
    PutDigits(stamp + 8, now.wDay, 2);
    PutDigits(stamp + 11, now.wHour, 2);
    PutDigits(stamp + 14, now.wMinute, 2);
    PutDigits(stamp + 17, now.wSecond, 2);

    const std::string& path = g_log.FilePath();
    if (path.empty())
        return;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    iovec pieces[] = {
        {stamp, sizeof stamp - 1},
        {const_cast<char*>(file), fileLength},
        {const_cast<char*>(kBlanks), static_cast<size_t>(fill)},
        {const_cast<char*>(func), funcLength},
        {const_cast<char*>(" "), 1},
        {number, static_cast<size_t>(digits)},
        {const_cast<char*>(": "), 2},
        {const_cast<char*>(message), messageLength},
        {const_cast<char*>("\n"), 1},
    };
    // Write errors lose the line, as a failed open does.
    ssize_t ignored = writev(fd, pieces, sizeof pieces / sizeof pieces[0]);
    (void)ignored;
    close(fd);
}

}  // namespace

void LogLine(const char* sourceFile, const char* function, long line, const char* message) {
    // Fails only during process clean-up, after the lock is gone: the line is dropped.
    if (plat::WaitForSingleObject(g_log.m_hMutex, plat::INFINITE) != plat::WAIT_OBJECT_0)
        return;
    if (message && *message)
        WriteLine(sourceFile, function, line, message);
    plat::ReleaseMutex(g_log.m_hMutex);
}

void LogFormat(const char* sourceFile, const char* function, long line, const char* format, ...) {
    if (!format)
        return;
    char message[kMaxMessage + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0)
        message[0] = '\0';
    LogLine(sourceFile, function, line, message);
}
