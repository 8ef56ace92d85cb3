/*
 * Keeps an in-memory table of the program's resources, keyed by type and name, and serves the
 * Windows resource calls from it. Registration fills the table under a lock, and a lookup returns
 * the address of the matching entry as the handle, which the load, lock and size calls then use
 * directly. The icon loader runs that chain twice, first for the group directory and then for the
 * image it picks, and unpacks the bitmap into 32-bit pixels, top row first.
 */
#include "platform/resource.h"

#include <strings.h>

#include <cstring>
#include <deque>
#include <mutex>

struct plat::ResourceInfo {
    ResourceName type;
    ResourceName name;
    const void* data;
    DWORD size;
};

namespace plat {

// An id never equals a string name, even one spelling the same number; two string names match
// without regard to case.
bool ResourceName::operator==(const ResourceName& other) const {
    if (IsId() != other.IsId()) return false;
    return IsId() ? m_id == other.m_id : strcasecmp(m_name, other.m_name) == 0;
}

namespace {

struct Registry {
    std::mutex lock;
    std::deque<ResourceInfo> entries;  // stable addresses: handles point into it
};

// Filled by static initialisers of the executable, so it must exist before them.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

bool IsExecutable(HMODULE module) { return module == nullptr || module == GetModuleHandle(nullptr); }

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) { return Read16(p) | static_cast<uint32_t>(Read16(p + 2)) << 16; }

struct Bytes {
    const uint8_t* data = nullptr;
    DWORD size = 0;
};

// A missing resource comes back as null with size 0, so a caller's minimum size check also covers
// it.
Bytes ResourceBytes(HMODULE module, ResourceName name, ResourceName type) {
    HRSRC info = FindResource(module, name, type);
    HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
    if (!loaded) return {};
    return {static_cast<const uint8_t*>(LockResource(loaded)), SizeofResource(module, info)};
}

}  // namespace

void RegisterResource(ResourceName type, ResourceName name, const void* data, DWORD size) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    for (ResourceInfo& e : r.entries) {
        if (e.type == type && e.name == name) {
            // Replaced in place, so a handle given out earlier stays valid and now leads to the
            // new data.
            e.data = data;
            e.size = size;
            return;
        }
    }
    r.entries.push_back(ResourceInfo{type, name, data, size});
}

HRSRC FindResource(HMODULE module, ResourceName name, ResourceName type) {
    if (!IsExecutable(module)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    bool typeFound = false;
    for (const ResourceInfo& e : r.entries) {
        if (!(e.type == type)) continue;
        typeFound = true;
        if (e.name == name) return &e;
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (!IsExecutable(module) || !resource) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The same pointer under another handle type; LockResource casts it back, and nothing is
    // copied.
    return reinterpret_cast<HGLOBAL>(resource);
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    if (!IsExecutable(module) || !resource) return 0;
    return resource->size;
}

const void* LockResource(HGLOBAL data) { return data ? reinterpret_cast<HRSRC>(data)->data : nullptr; }

// Writes to image only after the last check has passed, so a false return leaves it as it was.
bool LoadIconImage(HMODULE module, ResourceName group, IconImage* image) {
    // Icon directory: reserved, type 1, count, then 14-byte entries.
    Bytes dir = ResourceBytes(module, group, RT_GROUP_ICON);
    if (dir.size < 6 || Read16(dir.data + 2) != 1) return false;
    unsigned count = Read16(dir.data + 4);
    // Three entries, for example, need 6 + 14 * 3 = 48 bytes.
    if (count == 0 || dir.size < 6 + 14 * count) return false;
    int best = -1;
    unsigned bestArea = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = dir.data + 6 + 14 * i;
        // A side is stored in one byte, where 0 means 256.
        unsigned w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        // The first of equally large images wins. Each area is at least 1, so with count above 0
        // best is set.
        if (w * h > bestArea) {
            bestArea = w * h;
            best = static_cast<int>(i);
        }
    }
    int id = Read16(dir.data + 6 + 14 * best + 12);

    Bytes dib = ResourceBytes(module, id, RT_ICON);
    if (dib.size < 40 || Read32(dib.data) < 40) return false;
    int32_t width = static_cast<int32_t>(Read32(dib.data + 4));
    int32_t height = static_cast<int32_t>(Read32(dib.data + 8)) / 2;  // colour rows, then the mask
    uint16_t bits = Read16(dib.data + 14);
    uint32_t compression = Read32(dib.data + 16);
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024 || bits != 32 || compression != 0) {
        return false;
    }
    uint32_t header = Read32(dib.data);
    // A 32 by 32 image with a 40-byte header needs 40 + 32 * 32 * 4 = 4136 bytes. The mask is
    // neither required nor read.
    uint64_t needed = header + static_cast<uint64_t>(width) * height * 4;
    if (dib.size < needed) return false;

    image->width = width;
    image->height = height;
    image->pixels.resize(static_cast<size_t>(width) * height);
    const uint8_t* rows = dib.data + header;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom up: with height 32, y = 0 reads stored row 31.
        const uint8_t* row = rows + static_cast<size_t>(height - 1 - y) * width * 4;
        for (int x = 0; x < width; ++x) image->pixels[static_cast<size_t>(y) * width + x] = Read32(row + 4 * x);
    }
    return true;
}

}  // namespace plat
