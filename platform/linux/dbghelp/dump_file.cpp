/*
 * Gathers small pieces in the buffer and writes them out when it fills, on a flush, and before
 * memory copies or patches, which bypass it. The position also counts buffered bytes, so offsets
 * are known before the data reaches the file. The first failure sticks: later writes still return
 * a location but put nothing in the file, so the state must be checked at the end.
 */
#include "platform/linux/dbghelp/dump_file.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dbghelp {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr size_t kPage = 4096;
// One dump at a time; the caller serialises.
uint8_t g_buffer[kBufferSize];
const uint8_t g_zeros[kPage] = {};

// Decodes one UTF-8 sequence; malformed input gives U+FFFD and advances one byte.
uint32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
    unsigned char c = *p++;
    if (c < 0x80) return c;
    // The number of continuation bytes; a stray continuation byte as lead gives -1.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || end - p < extra) return 0xFFFD;
    // Keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three extra bytes.
    uint32_t cp = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    p += extra;
    return cp > 0x10FFFF ? 0xFFFD : cp;
}

}  // namespace

// A descriptor that cannot seek, such as a pipe, fails here.
DumpFile::DumpFile(int fd) : m_fd(fd) { m_ok = fd >= 0 && lseek(fd, 0, SEEK_SET) == 0; }

bool DumpFile::WriteOut(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = write(m_fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop might never end.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool DumpFile::Flush() {
    if (m_ok && m_buffered > 0) m_ok = WriteOut(g_buffer, m_buffered);
    // Emptied even after a failure, so Write always finds room and its loop moves on.
    m_buffered = 0;
    return m_ok;
}

Location DumpFile::Write(const void* data, size_t size) {
    Location at{static_cast<uint32_t>(size), m_position};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (m_ok && size > 0) {
        if (m_buffered == kBufferSize) Flush();
        // With 65530 bytes buffered, a 10-byte piece is split into 6 and 4.
        size_t chunk = kBufferSize - m_buffered < size ? kBufferSize - m_buffered : size;
        memcpy(g_buffer + m_buffered, p, chunk);
        m_buffered += chunk;
        m_position += static_cast<uint32_t>(chunk);
        p += chunk;
        size -= chunk;
    }
    return at;
}

Location DumpFile::WriteZeros(size_t size) {
    Location at{static_cast<uint32_t>(size), m_position};
    while (m_ok && size > 0) {
        size_t chunk = size < kPage ? size : kPage;
        Write(g_zeros, chunk);
        size -= chunk;
    }
    return at;
}

Location DumpFile::WriteMemory(uint64_t address, size_t size) {
    Location at{static_cast<uint32_t>(size), m_position};
    // The copy below bypasses the buffer, so earlier bytes must reach the file first.
    if (!Flush()) return at;
    // The kernel copies from our own memory and reports an unreadable page as EFAULT
    // instead of faulting. The system call itself, not write(): an interposed write()
    // (a sanitizer's) would check the raw memory it is handed, red zones included.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(address);
    while (m_ok && size > 0) {
        size_t toPageEnd = kPage - (reinterpret_cast<uintptr_t>(p) % kPage);
        ssize_t n = syscall(SYS_write, m_fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EFAULT) {
            // Zeros fill the rest of this page only, then the next page is tried. The recorded
            // size therefore still matches what is written.
            size_t chunk = toPageEnd < size ? toPageEnd : size;
            m_ok = WriteOut(g_zeros, chunk);
            n = static_cast<ssize_t>(chunk);
        } else if (n <= 0) {
            m_ok = false;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
        m_position += static_cast<uint32_t>(n);
    }
    return at;
}

uint32_t DumpFile::WriteString(const char* utf8, size_t length) {
    Align(4);
    uint32_t rva = m_position;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* end = p + length;
    uint32_t units = 0;
    // The byte count precedes the text, so a first pass counts the units. "A" followed by U+1F600
    // is 3 units: the count is 6, without the terminator.
    for (const unsigned char* q = p; q < end;) units += NextCodePoint(q, end) > 0xFFFF ? 2 : 1;
    uint32_t bytes = units * 2;
    Write(&bytes, sizeof bytes);
    while (p < end) {
        uint32_t cp = NextCodePoint(p, end);
        uint16_t out[2];
        size_t n = 1;
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            // The shift binds before the OR: U+1F600 leaves 0xF600, giving D83D and DE00.
            out[0] = static_cast<uint16_t>(0xD800 | cp >> 10);
            out[1] = static_cast<uint16_t>(0xDC00 | (cp & 0x3FF));
            n = 2;
        } else {
            out[0] = static_cast<uint16_t>(cp);
        }
        Write(out, n * 2);
    }
    uint16_t terminator = 0;
    Write(&terminator, sizeof terminator);
    return rva;
}

void DumpFile::Align(size_t alignment) {
    size_t over = m_position % alignment;
    // Position 13 with alignment 4 gets 3 zeros.
    if (over) WriteZeros(alignment - over);
}

bool DumpFile::WriteAt(uint32_t rva, const void* data, size_t size) {
    // Without this, bytes still in the buffer could later overwrite the patch.
    if (!Flush()) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // pwrite leaves the file offset alone, so sequential writing carries on at the end.
        ssize_t n = pwrite(m_fd, p, size, rva);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return m_ok = false;
        p += n;
        rva += static_cast<uint32_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace dbghelp
