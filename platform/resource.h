#pragma once
// Resources of the executable: FindResource, LoadResource, SizeofResource, LockResource.
// The data is linked into the executable; its generated code registers every resource
// before main runs, so nothing here knows which resources a product has.

#include <cstdint>
#include <vector>

#include "platform/kernel.h"
#include "platform/library.h"

namespace plat {

// A resource type or name: an integer identifier or a string, compared without regard
// to case, as on the original platform.
class ResourceName {
public:
    constexpr ResourceName(int id) : m_id(static_cast<uint16_t>(id)) {}
    constexpr ResourceName(const char* name) : m_name(name) {}
    constexpr bool IsId() const { return m_name == nullptr; }
    constexpr uint16_t Id() const { return m_id; }
    constexpr const char* Name() const { return m_name; }
    bool operator==(const ResourceName& other) const;

private:
    uint16_t m_id = 0;
    const char* m_name = nullptr;
};

constexpr ResourceName MAKEINTRESOURCE(int id) { return ResourceName(id); }

// A group icon (RT_GROUP_ICON) is the icon directory of a .ico file whose entries name
// RT_ICON resources by their identifier in place of a file offset; each RT_ICON holds one
// image as in a .ico file: BITMAPINFOHEADER (height doubled), BGRA rows bottom-up, AND mask.
constexpr int RT_ICON = 3;
constexpr int RT_GROUP_ICON = 14;

constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

struct ResourceInfo;
using HRSRC = const ResourceInfo*;
struct ResourceData;
using HGLOBAL = const ResourceData*;

// Module null or the executable's: its resources; any other module has none.
HRSRC FindResource(HMODULE module, ResourceName name, ResourceName type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The bytes in place; they stay valid for the life of the process.
const void* LockResource(HGLOBAL data);

// For the executable's generated resource table. The data must live as long as the
// process; a second registration of the same type and name replaces the first.
void RegisterResource(ResourceName type, ResourceName name, const void* data, DWORD size);

// The largest image of a group icon as 0xAARRGGBB pixels, top row first, alpha not
// premultiplied; false when the group or its image is missing or malformed.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
bool LoadIconImage(HMODULE module, ResourceName group, IconImage* image);

}  // namespace plat
