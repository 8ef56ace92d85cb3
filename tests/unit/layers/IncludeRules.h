#pragma once
// Which folder of the tree may include which of our headers, and a scan of a source tree
// for the includes that break it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace layers {

// A folder of the tree ("sim/") and what its files may include: folders ("platform/"),
// single headers ("device/ovFPDll.h"), or "" for anything. A file follows the deepest
// folder that holds it.
struct Layer {
    std::string folder;
    std::vector<std::string> mayInclude;
};

// Every rule of the tree, in one table; its top folders are ours.
const std::vector<Layer>& Layers();

// The layer a file (relative to the tree's root) belongs to; null outside our folders.
const Layer* LayerOf(std::string_view file);

// Whether a file may include a header, both relative to the tree's root. Headers outside
// our folders (the system's, the libraries') are none of these rules' business.
bool MayInclude(std::string_view file, std::string_view header);

struct Violation {
    std::string file;  // relative to the root
    int line = 0;
    std::string header;  // as resolved against the root
    bool operator==(const Violation&) const = default;
};

struct Scan {
    std::vector<Violation> violations;  // in file and line order
    std::vector<std::string> files;     // every file the rules covered
};

// Reads every C and C++ source of our folders under root. A quoted include is taken
// beside its file first, as the compiler does, then from the root.
Scan ScanTree(const std::filesystem::path& root);

}  // namespace layers
