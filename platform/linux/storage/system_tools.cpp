#include "platform/linux/storage/system_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/linux/host_internal.h"

namespace plat::storage {
namespace {

constexpr const char* kToolName = "tessaly-diskpart";

std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string path(buffer.data(), static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

std::string LinkTarget(const std::string& link) {
    std::vector<char> buffer(4096);
    ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// A symlink rather than a copy, so a rebuilt tool is what runs. A link left by another
// build is repointed; a real file someone put there is kept.
void InstallDiskpart(const std::string& folder) {
    std::string tool = ExecutableFolder() + "/" + kToolName;
    if (access(tool.c_str(), X_OK) != 0) return;
    std::string link = folder + "/diskpart.exe";
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode) || LinkTarget(link) == tool) return;
        // Another process may repoint it at the same time: link aside, then rename over.
        std::string temporary = link + "." + std::to_string(getpid());
        if (symlink(tool.c_str(), temporary.c_str()) == 0 && rename(temporary.c_str(), link.c_str()) != 0)
            unlink(temporary.c_str());
        return;
    }
    if (symlink(tool.c_str(), link.c_str()) != 0 && errno != EEXIST)
        std::fprintf(stderr, "cannot install %s: %s\n", link.c_str(), std::strerror(errno));
}

}  // namespace

std::string SystemFolder() {
    std::string folder = MapPath("C:\\Windows\\System32");
    if (folder.empty() || !detail::MakeDirectories(folder, 0755)) return {};
    InstallDiskpart(folder);
    return folder;
}

std::string DiskpartTool() {
    std::string folder = SystemFolder();
    if (folder.empty()) return {};
    std::string tool = folder + "/diskpart.exe";
    return access(tool.c_str(), X_OK) == 0 ? tool : std::string();
}

}  // namespace plat::storage
