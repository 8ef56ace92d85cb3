#pragma once
// Zip archives built in memory with libzip, for the fuzz targets and their seeds.

#include <string>
#include <utility>
#include <vector>

namespace fuzz {

struct ZipEntry {
    std::string name;
    std::string bytes;
};

// The archive's bytes; entries deflated or stored. Empty when libzip fails.
std::string MemoryZip(const std::vector<ZipEntry>& entries, bool deflate);

}  // namespace fuzz
