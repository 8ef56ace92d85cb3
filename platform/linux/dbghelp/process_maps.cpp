/*
 * Reads the process's memory map with plain system calls and parses it in place. ReadProcessMaps
 * loads the text into a static buffer, ParseLine fills one Mapping per line, and paths stay in the
 * text as offset and length. A new call overwrites both buffers, so a ProcessMaps from an earlier
 * call then shows the new contents.
 */
#include "platform/linux/dbghelp/process_maps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dbghelp {

namespace {

constexpr size_t kTextCapacity = 2 * 1024 * 1024;
constexpr size_t kMappingCapacity = 16384;
char g_text[kTextCapacity];
Mapping g_mappings[kMappingCapacity];

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses a number at p in the given base; false when none is there.
bool Number(const char*& p, const char* end, int base, uint64_t* value) {
    const char* first = p;
    uint64_t v = 0;
    // A digit too large for the base ends the number just as a blank does, and p is left on that
    // character.
    for (int d; p < end && (d = HexDigit(*p)) >= 0 && d < base; ++p) v = v * base + d;
    *value = v;
    return p != first;
}

bool Expect(const char*& p, const char* end, char c) {
    if (p >= end || *p != c) return false;
    ++p;
    return true;
}

void SkipBlanks(const char*& p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
}

// "start-end perms offset major:minor inode   path"
bool ParseLine(const char* line, const char* end, Mapping* m) {
    // m may be partly filled when this returns false, so the caller must not count it. The line
    // has to lie inside g_text, because the path is kept as an offset into it.
    const char* p = line;
    uint64_t major = 0, minor = 0;
    if (!Number(p, end, 16, &m->start) || !Expect(p, end, '-') || !Number(p, end, 16, &m->end)) return false;
    SkipBlanks(p, end);
    if (end - p < 4) return false;
    memcpy(m->perms, p, 4);
    p += 4;
    SkipBlanks(p, end);
    if (!Number(p, end, 16, &m->offset)) return false;
    SkipBlanks(p, end);
    if (!Number(p, end, 16, &major) || !Expect(p, end, ':') || !Number(p, end, 16, &minor)) return false;
    // Major and minor share one value so that devices compare in a single step: 08:01 becomes
    // 0x800000001.
    m->device = major << 32 | minor;
    SkipBlanks(p, end);
    if (!Number(p, end, 10, &m->inode)) return false;
    SkipBlanks(p, end);
    m->pathStart = static_cast<uint32_t>(p - g_text);
    m->pathLength = static_cast<uint32_t>(end - p);
    return true;
}

}  // namespace

// Reads until the end or a full buffer, because files under /proc may arrive in pieces. No
// terminator is added, and a result equal to size can mean that the file goes on. A read error
// after opening returns what came before it.
long ReadWholeFile(const char* path, char* buffer, size_t size) {
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    size_t used = 0;
    while (used < size) {
        ssize_t n = read(fd, buffer + used, size - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    close(fd);
    return static_cast<long>(used);
}

bool ProcessMaps::SamePath(const Mapping& a, const Mapping& b) const {
    return a.pathLength == b.pathLength && memcmp(PathOf(a), PathOf(b), a.pathLength) == 0;
}

bool ReadProcessMaps(ProcessMaps* maps) {
    long size = ReadWholeFile("/proc/self/maps", g_text, kTextCapacity);
    if (size <= 0) return false;
    size_t textSize = static_cast<size_t>(size);
    // A line cut in the middle could still parse, with a shortened path or number.
    if (textSize == kTextCapacity) {  // full: drop the cut line
        while (textSize > 0 && g_text[textSize - 1] != '\n') --textSize;
    }
    size_t count = 0;
    for (const char* line = g_text; line < g_text + textSize && count < kMappingCapacity;) {
        const char* end = static_cast<const char*>(memchr(line, '\n', g_text + textSize - line));
        if (!end) end = g_text + textSize;
        // A line that does not parse leaves count alone, and the next one overwrites its slot.
        if (ParseLine(line, end, &g_mappings[count])) ++count;
        line = end + 1;
    }
    maps->text = g_text;
    maps->textSize = textSize;
    maps->mappings = g_mappings;
    maps->count = count;
    return true;
}

}  // namespace dbghelp
