#pragma once
// What an installed tree holds, one entry a file: its path under the root, and for a link
// " -> " and where it points. Folders count only through what they hold.

#include <filesystem>
#include <set>
#include <string>

namespace test_support {

inline std::set<std::string> TreeEntries(const std::string& root) {
    namespace fs = std::filesystem;
    std::set<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // Lexically: a link is an entry of its own, not what it points to.
        std::string path = entry.path().lexically_relative(root).string();
        if (entry.is_symlink()) {
            entries.insert(path + " -> " + fs::read_symlink(entry.path()).string());
        } else if (!entry.is_directory()) {
            entries.insert(path);
        }
    }
    return entries;
}

}  // namespace test_support
