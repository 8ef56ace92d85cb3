/*
 * Turns the memory map into a list of loaded ELF images with their build ids. FindModules looks
 * for mappings of a file's first byte, has InspectElf open that file to check it and read its note
 * segments, and then extends the module over the mappings that follow. Results live in a static
 * table, and their first pointers refer into the caller's map, so both must outlive their use.
 */
#include "platform/linux/dbghelp/modules.h"

#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dbghelp {

namespace {

constexpr size_t kModuleCapacity = 2048;
ModuleImage g_modules[kModuleCapacity];

// A short read counts as failure, so callers see either a full structure or none.
bool ReadAt(int fd, void* out, size_t size, uint64_t offset) {
    ssize_t n;
    do {
        n = pread(fd, out, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size);
}

// Walks the notes, whose name and descriptor are each padded to four bytes. With a name of 4 and
// an id of 20 bytes, the header takes 12, the id starts at 16 and the next note at 36. A note
// reaching past the segment ends the search with 0.
size_t BuildIdFromNotes(const uint8_t* notes, size_t size, uint8_t* id, size_t capacity) {
    size_t at = 0;
    while (at + sizeof(Elf64_Nhdr) <= size) {
        Elf64_Nhdr header;
        memcpy(&header, notes + at, sizeof header);
        size_t name = at + sizeof header;
        size_t desc = name + ((header.n_namesz + 3) & ~3u);
        size_t next = desc + ((header.n_descsz + 3) & ~3u);
        if (next > size) return 0;
        // The name length of 4 includes the terminating zero of "GNU".
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && memcmp(notes + name, "GNU", 4) == 0 &&
            header.n_descsz <= capacity) {
            memcpy(id, notes + desc, header.n_descsz);
            return header.n_descsz;
        }
        at = next;
    }
    return 0;
}

// False when the file is no 64-bit ELF image; its build id otherwise, if it has one.
bool InspectElf(const char* path, ModuleImage* module) {
    int fd;
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    Elf64_Ehdr elf;
    bool isElf = ReadAt(fd, &elf, sizeof elf, 0) && memcmp(elf.e_ident, ELFMAG, SELFMAG) == 0 &&
                 elf.e_ident[EI_CLASS] == ELFCLASS64 && elf.e_phentsize == sizeof(Elf64_Phdr);
    // Table slots are reused between calls, so an id from an earlier dump must be cleared.
    module->buildIdSize = 0;
    for (unsigned i = 0; isElf && i < elf.e_phnum && i < 128 && module->buildIdSize == 0; ++i) {
        Elf64_Phdr ph;
        if (!ReadAt(fd, &ph, sizeof ph, elf.e_phoff + i * sizeof ph)) break;
        uint8_t notes[2048];
        // Note segments over 2 KiB are skipped, since the buffer sits on the stack; a later
        // segment may still hold the id.
        if (ph.p_type != PT_NOTE || ph.p_filesz > sizeof notes || !ReadAt(fd, notes, ph.p_filesz, ph.p_offset)) {
            continue;
        }
        module->buildIdSize = BuildIdFromNotes(notes, ph.p_filesz, module->buildId, sizeof module->buildId);
    }
    close(fd);
    return isElf;
}

}  // namespace

size_t FindModules(const ProcessMaps& maps, const ModuleImage** modules) {
    size_t count = 0;
    for (size_t i = 0; i < maps.count && count < kModuleCapacity; ++i) {
        const Mapping& m = maps.mappings[i];
        // Takes files mapped from their start. Names such as "[vdso]" or "[stack]" do not begin
        // with a slash, and the length limit leaves room for the terminator below.
        if (m.offset != 0 || m.inode == 0 || m.pathLength == 0 || maps.PathOf(m)[0] != '/' ||
            m.pathLength >= PATH_MAX) {
            continue;
        }
        ModuleImage& module = g_modules[count];
        char path[PATH_MAX];
        memcpy(path, maps.PathOf(m), m.pathLength);
        path[m.pathLength] = '\0';
        // count has not moved yet, so the next candidate reuses this slot.
        if (!InspectElf(path, &module)) continue;
        module.base = m.start;
        module.end = m.end;
        module.first = &m;
        module.mappingCount = 1;
        for (size_t j = i + 1; j < maps.count; ++j) {
            const Mapping& next = maps.mappings[j];
            // Inode numbers are unique just within a device, so both must match. The first foreign
            // mapping ends the module, even if the same file shows up again later.
            if (next.inode != m.inode || next.device != m.device) break;
            module.end = next.end;
            ++module.mappingCount;
        }
        ++count;
    }
    *modules = g_modules;
    return count;
}

}  // namespace dbghelp
