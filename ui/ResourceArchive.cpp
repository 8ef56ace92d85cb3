#include "ui/ResourceArchive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/utf8.h"

// minizip reads the zip through these callbacks, straight from the caller's memory. It
// loads with the client in a fraction of the time a zip library that brings a crypto
// library along takes, which start-up notices.

namespace ui {
namespace {

// No entry of a skin comes near this; it bounds what a damaged archive can make us allocate.
constexpr size_t kMaxEntryBytes = 64u << 20;

using Memory = ResourceArchive::Memory;

voidpf OpenMemory(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    auto* memory = static_cast<Memory*>(opaque);
    memory->position = 0;
    return memory;
}

uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* memory = static_cast<Memory*>(stream);
    size_t n = std::min<size_t>(size, memory->size - memory->position);
    std::memcpy(buffer, memory->data + memory->position, n);
    memory->position += n;
    return static_cast<uLong>(n);
}

uLong WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<Memory*>(stream)->position; }

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* memory = static_cast<Memory*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = memory->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END) base = memory->size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET) return -1;
    if (offset > memory->size - base) return -1;
    memory->position = static_cast<size_t>(base + offset);
    return 0;
}

int CloseMemory(voidpf, voidpf) { return 0; }
int MemoryError(voidpf, voidpf) { return 0; }

}  // namespace

ResourceArchive& ResourceArchive::Instance() {
    static ResourceArchive archive;
    return archive;
}

ResourceArchive::~ResourceArchive() { Close(); }

std::string NormalizeEntryPath(std::u16string_view path) {
    std::string p = plat::ToUtf8Replacing(path);
    for (char& c : p) {
        if (c == '\\') c = '/';
    }
    size_t start = 0;
    while (start < p.size() && p[start] == '/') ++start;
    return p.substr(start);
}

void ResourceArchive::CloseLocked() {
    if (m_zip) unzClose(m_zip);
    m_zip = nullptr;
    m_memory = Memory{};
    m_password.clear();
}

bool ResourceArchive::Open(const void* data, size_t size, const char* password) {
    std::lock_guard lock(m_mutex);
    CloseLocked();
    ++m_generation;
    if (!data || size == 0) return false;
    m_memory = Memory{static_cast<const unsigned char*>(data), size, 0};
    zlib_filefunc64_def io{OpenMemory, ReadMemory,  WriteMemory, TellMemory,
                           SeekMemory, CloseMemory, MemoryError, &m_memory};
    m_zip = unzOpen2_64("skin", &io);
    if (!m_zip) {
        std::fprintf(stderr, "ui: skin archive unreadable\n");
        m_memory = Memory{};
        return false;
    }
    if (password) m_password = password;
    return true;
}

void ResourceArchive::Close() {
    std::lock_guard lock(m_mutex);
    CloseLocked();
    ++m_generation;
}

bool ResourceArchive::Read(std::u16string_view path, std::string* bytes) {
    std::lock_guard lock(m_mutex);
    bytes->clear();
    if (!m_zip) return false;
    // 2: names compare without ASCII letter case.
    if (unzLocateFile(m_zip, NormalizeEntryPath(path).c_str(), 2) != UNZ_OK) return false;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > kMaxEntryBytes) {
        return false;
    }
    if (unzOpenCurrentFilePassword(m_zip, m_password.empty() ? nullptr : m_password.c_str()) != UNZ_OK) return false;
    // Sized by what inflates, not by what the header claims.
    char chunk[16384];
    int got = 0;
    while ((got = unzReadCurrentFile(m_zip, chunk, sizeof chunk)) > 0 && bytes->size() + got <= kMaxEntryBytes)
        bytes->append(chunk, static_cast<size_t>(got));
    // Closing checks the CRC of what was read.
    bool whole = got == 0 && unzCloseCurrentFile(m_zip) == UNZ_OK && bytes->size() == info.uncompressed_size;
    if (got != 0) unzCloseCurrentFile(m_zip);
    if (!whole) bytes->clear();
    return whole;
}

bool ResourceArchive::Contains(std::u16string_view path) {
    std::lock_guard lock(m_mutex);
    return m_zip && unzLocateFile(m_zip, NormalizeEntryPath(path).c_str(), 2) == UNZ_OK;
}

}  // namespace ui
