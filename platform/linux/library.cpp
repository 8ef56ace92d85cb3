/*
 * Maps Windows library names to shared objects and keeps the loaded ones in a fixed,
 * reference-counted table whose slot addresses serve as handles. ResolvePath turns a name into a
 * path or bare file name, first from the TESSALY_LIBRARY_MAP setting, then from a few built-in
 * names; other names fail. LoadLibrary opens the result and fills a slot, and FreeLibrary closes
 * it with the last reference. LibraryExists looks only at files and loads nothing. The table is
 * read and changed under g_lock.
 */
#include "platform/library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

struct plat::ModuleObject {
    char path[PATH_MAX];
    char name[64];
    void* handle;
    // Zero marks the slot as free for LoadLibrary to reuse.
    int references;
    struct Export {
        char name[64];
        FARPROC proc;
    } exports[8];
    int exportCount;
};

namespace plat {

namespace {

constexpr int kMaxModules = 32;
ModuleObject g_modules[kMaxModules];
// Stands for the program itself. It is not a slot of g_modules, so FreeLibrary and GetProcAddress
// turn its handle down.
ModuleObject g_executable;
// Recursive: a crash inside dlopen may still load a resident library on the same thread.
std::recursive_mutex g_lock;

// Windows appends ".dll" to a name without an extension.
size_t BaseLength(const char* name, size_t length) {
    // "d3d9.dll" has length 8 and yields 4, so it compares equal to "D3D9".
    if (length >= 4 && strncasecmp(name + length - 4, ".dll", 4) == 0) return length - 4;
    return length;
}

bool SameLibraryName(const char* a, size_t aLength, const char* b) {
    // The first name may be a piece of a longer string, as in the library map, so it comes with a
    // length and is not read beyond it.
    size_t al = BaseLength(a, aLength);
    size_t bl = BaseLength(b, strlen(b));
    return al == bl && strncasecmp(a, b, al) == 0;
}

bool Copy(char* out, size_t outSize, const char* text, size_t length) {
    // Fails rather than cutting the text, and also on empty text; the length must stay below
    // outSize to leave room for the zero.
    if (length == 0 || length >= outSize) return false;
    memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

// False with *found set: the setting names the library but no usable path.
bool OverriddenPath(const char* name, char* out, size_t outSize, bool* found) {
    *found = false;
    const char* map = getenv("TESSALY_LIBRARY_MAP");
    if (!map) return false;
    for (const char* entry = map; *entry;) {
        const char* end = strchr(entry, ';');
        if (!end) end = entry + strlen(entry);
        const char* equals = static_cast<const char*>(memchr(entry, '=', end - entry));
        if (equals && SameLibraryName(entry, equals - entry, name)) {
            *found = true;
            // The first matching entry decides. In "d3d9=/a.so;b=c" the equals sign is at 4 and
            // the end at 10, so 5 characters, "/a.so", are copied.
            return Copy(out, outSize, equals + 1, end - equals - 1);
        }
        entry = *end ? end + 1 : end;
    }
    return false;
}

bool ExecutableDirectory(char* out, size_t outSize) {
    // readlink writes no terminating zero, so one byte is held back for it. The last slash is
    // kept: "/opt/app/tool" becomes "/opt/app/", and ResolvePath can append a file name directly.
    ssize_t length = readlink("/proc/self/exe", out, outSize - 1);
    if (length <= 0) return false;
    while (length > 0 && out[length - 1] != '/') --length;
    out[length] = '\0';
    return length > 0;
}

bool ResolvePath(const char* name, char* out, size_t outSize) {
    bool overridden = false;
    bool copied = OverriddenPath(name, out, outSize, &overridden);
    // An entry in the setting wins even when its path is empty or too long; the built-in names are
    // then not tried.
    if (overridden) return copied;
    size_t length = strlen(name);
    const char* besideExecutable = SameLibraryName(name, length, "DbgHelp")      ? "libtessaly_dbghelp.so"
                                   : SameLibraryName(name, length, "TessalyAtk") ? "libtessaly_atk.so"
                                                                                 : nullptr;
    if (besideExecutable) {
        if (!ExecutableDirectory(out, outSize)) return false;
        size_t used = strlen(out);
        return Copy(out + used, outSize - used, besideExecutable, strlen(besideExecutable));
    }
    if (SameLibraryName(name, length, "d3d9")) {
        static constexpr char kFile[] = "libGL.so.1";
        // Without a slash in it, dlopen searches for this file, and LibraryExists has to follow
        // the same search.
        return Copy(out, outSize, kFile, sizeof kFile - 1);
    }
    return false;
}

// A shared object of the executable's own class, byte order and machine: what the loader
// would map for this process.
bool IsLoadableElf(const char* path) {
    constexpr size_t kHeader = 20;  // identification, type and machine
    auto readHeader = [](const char* file, unsigned char(&header)[kHeader]) {
        int fd = open(file, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        bool whole = read(fd, header, kHeader) == static_cast<ssize_t>(kHeader);
        close(fd);
        return whole && std::memcmp(header, ELFMAG, SELFMAG) == 0;
    };
    static unsigned char own[kHeader];
    // The initializer runs once and fills own before any comparison below uses it.
    static const bool ownRead = readHeader("/proc/self/exe", own);
    unsigned char header[kHeader];
    if (!ownRead || !readHeader(path, header)) return false;
    const bool sameKind = header[EI_CLASS] == own[EI_CLASS] && header[EI_DATA] == own[EI_DATA];
    // e_type and e_machine, in the byte order both share.
    const bool sharedObject = header[EI_DATA] == ELFDATA2LSB ? header[16] == ET_DYN && header[17] == 0
                                                             : header[16] == 0 && header[17] == ET_DYN;
    return sameKind && sharedObject && header[18] == own[18] && header[19] == own[19];
}

bool InFolder(std::string_view folder, const char* file) {
    // An empty entry in LD_LIBRARY_PATH means the current directory.
    std::string path(folder.empty() ? "." : folder);
    path += '/';
    path += file;
    return IsLoadableElf(path.c_str());
}

// The paths the loader's cache gives for that file name.
bool InLoaderCache(const char* file) {
    int fd = open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string cache;
    char chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) cache.append(chunk, static_cast<size_t>(n));
    close(fd);
    // Its strings are the names and full paths of the libraries, each ending in a zero.
    const std::string tail = std::string("/") + file + '\0';
    // The slash and the closing zero make only whole file names match: "/libGL.so.1" is not found
    // inside "/libGL.so.1.7.0".
    for (size_t at = cache.find(tail); at != std::string::npos; at = cache.find(tail, at + 1)) {
        // Walks back to the previous zero to get the full path. For "/usr/lib/libGL.so.1" starting
        // at 1, the match is at 9 and the tail has 12 characters, so 9 + 12 - 1 - 1 = 19 are
        // taken, without the zero.
        size_t start = cache.rfind('\0', at);
        start = start == std::string::npos ? 0 : start + 1;
        if (cache[start] == '/' && IsLoadableElf(cache.substr(start, at + tail.size() - 1 - start).c_str()))
            return true;
    }
    return false;
}

// Compares resolved paths, so "d3d9" and "D3D9.dll" share one slot. The caller holds g_lock.
ModuleObject* Resident(const char* path) {
    for (ModuleObject& m : g_modules) {
        if (m.references > 0 && strcmp(m.path, path) == 0) return &m;
    }
    return nullptr;
}

bool IsLoaded(HMODULE module) {
    // The range is checked before the pointer is followed, so null or a foreign handle is not
    // dereferenced.
    return module >= g_modules && module < g_modules + kMaxModules && module->references > 0;
}

}  // namespace

HMODULE LoadLibrary(const char* name) {
    char path[PATH_MAX];
    if (!name || !ResolvePath(name, path, sizeof path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (ModuleObject* m = Resident(path)) {
        ++m->references;
        return m;
    }
    ModuleObject* slot = nullptr;
    for (ModuleObject& m : g_modules) {
        if (m.references == 0) {
            slot = &m;
            break;
        }
    }
    // With all slots taken nothing is opened, and the load fails like a missing library. RTLD_NOW
    // makes unresolved functions fail here instead of at their first call.
    void* handle = slot ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    *slot = ModuleObject{};
    strcpy(slot->path, path);
    // Cut to 63 characters, because Copy would refuse a longer name.
    Copy(slot->name, sizeof slot->name, name, strnlen(name, sizeof slot->name - 1));
    slot->handle = handle;
    slot->references = 1;
    return slot;
}

// The loader's own order for a bare file name: LD_LIBRARY_PATH, the executable's folder
// (its run path), the loader's cache, the system's folders.
bool LibraryExists(const char* name) {
    char path[PATH_MAX];
    if (!name || !ResolvePath(name, path, sizeof path)) return false;
    if (strchr(path, '/')) return IsLoadableElf(path);
    if (const char* folders = getenv("LD_LIBRARY_PATH")) {
        std::string_view list(folders);
        // The comparison includes the size so that a trailing empty entry counts: for "/a:" the
        // second round starts at 3, the list's size, and tries the current directory.
        for (size_t start = 0; start <= list.size();) {
            size_t end = std::min(list.find(':', start), list.size());
            if (InFolder(list.substr(start, end - start), path)) return true;
            start = end + 1;
        }
    }
    char own[PATH_MAX];
    if (ExecutableDirectory(own, sizeof own) && InFolder(own, path)) return true;
    if (InLoaderCache(path)) return true;
    for (const char* folder : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) {
        if (InFolder(folder, path)) return true;
    }
    return false;
}

bool FreeLibrary(HMODULE module) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!IsLoaded(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The other fields stay as they are until LoadLibrary resets the slot; the zero count alone
    // makes the handle invalid.
    if (--module->references == 0) dlclose(module->handle);
    return true;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (!IsLoaded(module) || !name) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    for (int i = 0; i < module->exportCount; ++i) {
        if (strcmp(module->exports[i].name, name) == 0) return module->exports[i].proc;
    }
    void* symbol = dlsym(module->handle, name);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    FARPROC proc = reinterpret_cast<FARPROC>(symbol);
    auto& exports = module->exports;
    // Once the 8 entries are used up, or for a name of 64 characters or more, the symbol is still
    // returned but goes through dlsym each time. The count grows only after the name fits.
    if (module->exportCount < static_cast<int>(std::size(exports)) &&
        Copy(exports[module->exportCount].name, sizeof exports[0].name, name, strlen(name))) {
        exports[module->exportCount++].proc = proc;
    }
    return proc;
}

HMODULE GetModuleHandle(const char* name) {
    if (!name) return &g_executable;
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    for (ModuleObject& m : g_modules) {
        // Matches the name given at the first load and adds no reference, so the handle lasts only
        // as long as the loads behind it.
        if (m.references > 0 && SameLibraryName(name, strlen(name), m.name)) return &m;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

}  // namespace plat
