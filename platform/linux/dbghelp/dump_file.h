#pragma once
// Sequential writing of a dump file through a static buffer, with plain system calls.
// Every piece gets the file offset (RVA) it was written at, so tables that refer to
// pieces are written after them.

#include <cstddef>
#include <cstdint>

#include "platform/linux/dbghelp/minidump_format.h"

namespace dbghelp {

class DumpFile {
public:
    explicit DumpFile(int fd);

    uint32_t Position() const { return m_position; }
    bool Ok() const { return m_ok; }

    // The location of what was written.
    Location Write(const void* data, size_t size);
    Location WriteZeros(size_t size);
    // The process's own memory; unreadable pages become zeros.
    Location WriteMemory(uint64_t address, size_t size);
    // A counted UTF-16 string from UTF-8; returns its RVA.
    uint32_t WriteString(const char* utf8, size_t length);
    void Align(size_t alignment);

    // Writes the buffer out, then data at an earlier position.
    bool WriteAt(uint32_t rva, const void* data, size_t size);
    bool Flush();

private:
    bool WriteOut(const void* data, size_t size);

    int m_fd;
    uint32_t m_position = 0;
    size_t m_buffered = 0;
    bool m_ok = true;
};

}  // namespace dbghelp
