/*
 * Writes, reads, measures and removes files with POSIX calls and std::filesystem, reporting
 * failure through return values. Writing goes through a flushed temporary file that is renamed
 * over the target. Both removing functions ask IsInsideHost first and refuse when a path cannot be
 * resolved.
 */
#include "sim/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/host.h"

namespace fs = std::filesystem;

namespace sim {
namespace {

// write may take less than it was given, so the loop continues from what is done. A result of 0
// counts as failure, since retrying it could loop forever.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A rename survives a crash for sure once the folder holding the name is flushed too. This is best
// effort: failures are not reported.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool MakePrivateFolder(const std::string& path) {
    std::error_code ec;
    fs::path p(path);
    fs::path built;
    // Makes each prefix in turn: for /a/b these are /, /a and /a/b. EEXIST is accepted for a plain
    // file as well, hence the folder check at the end.
    for (const fs::path& part : p) {
        built /= part;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // Folders made by someone else keep their mode; ours are owner-only.
    ::chmod(path.c_str(), 0700);
    return fs::is_directory(p, ec);
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    // The temporary file sits beside the target because rename cannot cross file systems. Its name
    // is fixed for a path, so callers must not write the same path concurrently.
    std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    // Flushed before the rename, or a crash could leave the new name on incomplete content.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Saved because close may overwrite errno.
    int writeErrno = errno;
    // close stands first so that it runs even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        // If ok is still true, the rename failed and errno is its own; a failed write or flush
        // uses the saved value.
        if (error) *error = "cannot write " + path + ": " + std::strerror(ok ? errno : writeErrno);
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(fs::path(path).parent_path());
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& text, bool& exists, plat::FileIdentity* identity) {
    text.clear();
    // Not blocking: a pipe or device put in a file's place would hang every reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        exists = errno != ENOENT;
        return false;
    }
    exists = true;
    plat::FileIdentity read;
    if (!plat::IdentifyFile(fd, &read)) {
        ::close(fd);
        // Set after close, so the caller finds this value in errno.
        errno = EINVAL;
        return false;
    }
    // Taken from the open descriptor, so it belongs to the file being read even if path is
    // replaced meanwhile.
    if (identity) *identity = read;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool IsInsideHost(const std::string& path) {
    std::error_code ec;
    fs::path host = fs::canonical(plat::HostDir(), ec);
    if (ec) return false;
    // weakly_canonical accepts a path whose last parts do not exist yet, and resolves links in the
    // part that does.
    fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    // Compares whole components, so /srv/simulator is not inside /srv/sim.
    auto [hostEnd, targetPos] = std::mismatch(host.begin(), host.end(), target.begin(), target.end());
    // The second condition excludes the host folder itself.
    return hostEnd == host.end() && targetPos != target.end();
}

bool RemoveInsideHost(const std::string& path) {
    if (!IsInsideHost(path)) return false;
    std::error_code ec;
    fs::remove_all(path, ec);
    // A path that does not exist is no error, so removing it twice succeeds.
    return !ec;
}

bool EmptyFolderInsideHost(const std::string& path) {
    if (!IsInsideHost(path)) return false;
    std::error_code ec;
    // A missing folder is created, so success leaves an empty folder in either case.
    if (!fs::exists(path, ec)) return MakePrivateFolder(path);
    bool ok = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, ec)) {
        std::error_code removeEc;
        fs::remove_all(entry.path(), removeEc);
        // One entry that cannot be removed does not stop the others from being tried.
        ok = ok && !removeEc;
    }
    return ok && !ec;
}

int64_t BytesUsedBelow(const std::string& path) {
    std::error_code ec;
    int64_t total = 0;
    // An error ends the walk and the sum so far is returned; a missing path gives 0.
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeEc;
        if (it->is_regular_file(sizeEc)) {
            auto size = it->file_size(sizeEc);
            if (!sizeEc) total += static_cast<int64_t>(size);
        }
    }
    return total;
}

}  // namespace sim
