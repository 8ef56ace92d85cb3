#pragma once
// The loaded ELF images, found in the memory map: each starts at the mapping of its file
// offset 0 and spans the following mappings of the same file.

#include <cstddef>
#include <cstdint>

#include "platform/linux/dbghelp/process_maps.h"

namespace dbghelp {

struct ModuleImage {
    uint64_t base;
    uint64_t end;
    const Mapping* first;  // its path is the module's
    size_t mappingCount;
    uint8_t buildId[64];
    size_t buildIdSize;  // 0: the file has none
};

// Fills static storage; the result stays valid until the next call.
size_t FindModules(const ProcessMaps& maps, const ModuleImage** modules);

}  // namespace dbghelp
