#include "app/log.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/host.h"
#include "platform/kernel.h"
#include "platform/time.h"

namespace {

constexpr size_t kMaxMessage = 1023;
constexpr int kNameColumns = 80;
constexpr size_t kStampLength = 22;

// The one process-wide lock; lines from different threads never interleave and the file
// is never open twice at once. A plain mutex of the process: waiting for a kernel object's
// handle cost a line as much as the rest of it. Closed when the process exits, as the
// original's lock is, and lines logged after that are lost; never destroyed, so that a
// thread still logging while the statics go away finds it closed.
class DiagnosticLog {
public:
    std::mutex m_mutex;
    bool m_bClosed = false;  // under the lock

    // Mapping the path costs allocations; redo it only when the host settings change.
    // Called with the lock held.
    const std::string& FilePath() {
        unsigned generation = plat::HostSettingsGeneration();
        if (m_path.empty() || generation != m_generation) {
            m_generation = generation;
            m_path = plat::MapPath("C:\\Keystash.log");
        }
        return m_path;
    }

    // "%04d-%02d-%02d %02d:%02d:%02d  " and the blank before the file name. Converting
    // to local time costs as much as the rest of the line, so a second's stamp is reused.
    // Called with the lock held.
    const char* Stamp() {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        long long second = std::chrono::duration_cast<std::chrono::seconds>(now).count();
        if (second != m_stampSecond) {
            plat::SYSTEMTIME local{};
            plat::GetLocalTime(&local);
            PutDigits(m_stamp, local.wYear, 4);
            PutDigits(m_stamp + 5, local.wMonth, 2);
            PutDigits(m_stamp + 8, local.wDay, 2);
            PutDigits(m_stamp + 11, local.wHour, 2);
            PutDigits(m_stamp + 14, local.wMinute, 2);
            PutDigits(m_stamp + 17, local.wSecond, 2);
            m_stampSecond = second;
        }
        return m_stamp;
    }

private:
    static void PutDigits(char* out, unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    }

    long long m_stampSecond = -1;
    char m_stamp[kStampLength + 1] = "0000-00-00 00:00:00   ";
    unsigned m_generation = 0;
    std::string m_path;
};

DiagnosticLog& g_log = *new DiagnosticLog;

struct LogCloser {
    ~LogCloser() {
        std::lock_guard lock(g_log.m_mutex);
        g_log.m_bClosed = true;
    }
} g_closer;

int FormatLineNumber(long line, char (&out)[24]) {
    char reversed[24];
    int n = 0;
    unsigned long magnitude = line < 0 ? 0UL - static_cast<unsigned long>(line) : static_cast<unsigned long>(line);
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = 0;
    if (line < 0) out[length++] = '-';
    while (n > 0) out[length++] = reversed[--n];
    return length;
}

void WriteLine(const char* sourceFile, const char* function, long line, const char* message) {
    static const char kBlanks[kNameColumns + 1] =
        "                                                                                ";

    const char* file = sourceFile ? sourceFile : "";
    const char* func = function ? function : "";
    size_t fileLength = std::strlen(file);
    size_t funcLength = std::strlen(func);
    size_t messageLength = strnlen(message, kMaxMessage);
    // "%ld" into a 10-byte buffer: at most the first 9 characters.
    char number[24];
    int digits = FormatLineNumber(line, number);
    if (digits > 9) digits = 9;
    long fill = kNameColumns - static_cast<long>(fileLength) - static_cast<long>(funcLength) - digits;
    if (fill < 0) fill = 0;

    const char* stamp = g_log.Stamp();
    const std::string& path = g_log.FilePath();
    if (path.empty()) return;
    // A link planted in the log's place would have the line appended to any file we can
    // write: then the line is lost, as when the log cannot be opened.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    // One plain write of a copied line is cheaper than a gathered write of its pieces.
    char lineBuffer[2048];
    const size_t total = kStampLength + fileLength + static_cast<size_t>(fill) + funcLength + 1 +
                         static_cast<size_t>(digits) + 2 + messageLength + 1;
    // Write errors lose the line, as a failed open does.
    ssize_t ignored;
    if (total <= sizeof lineBuffer) {
        char* out = lineBuffer;
        auto put = [&out](const void* bytes, size_t length) {
            std::memcpy(out, bytes, length);
            out += length;
        };
        put(stamp, kStampLength);
        put(file, fileLength);
        put(kBlanks, static_cast<size_t>(fill));
        put(func, funcLength);
        *out++ = ' ';
        put(number, static_cast<size_t>(digits));
        *out++ = ':';
        *out++ = ' ';
        put(message, messageLength);
        *out++ = '\n';
        ignored = write(fd, lineBuffer, total);
    } else {
        iovec pieces[] = {
            {const_cast<char*>(stamp), kStampLength},
            {const_cast<char*>(file), fileLength},
            {const_cast<char*>(kBlanks), static_cast<size_t>(fill)},
            {const_cast<char*>(func), funcLength},
            {const_cast<char*>(" "), 1},
            {number, static_cast<size_t>(digits)},
            {const_cast<char*>(": "), 2},
            {const_cast<char*>(message), messageLength},
            {const_cast<char*>("\n"), 1},
        };
        ignored = writev(fd, pieces, sizeof pieces / sizeof pieces[0]);
    }
    (void)ignored;
    close(fd);
}

}  // namespace

void LogLine(const char* sourceFile, const char* function, long line, const char* message) {
    std::lock_guard lock(g_log.m_mutex);
    if (message && *message && !g_log.m_bClosed) WriteLine(sourceFile, function, line, message);
}

void LogFormat(const char* sourceFile, const char* function, long line, const char* format, ...) {
    if (!format) return;
    char message[kMaxMessage + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0) message[0] = '\0';
    LogLine(sourceFile, function, line, message);
}
