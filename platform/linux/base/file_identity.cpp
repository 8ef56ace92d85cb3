#include "platform/file_identity.h"

#include <sys/stat.h>
#include <time.h>

namespace plat {
namespace {

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool Identify(const struct stat& info, FileIdentity* identity) {
    if (!S_ISREG(info.st_mode)) return false;
    *identity = {info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
    return true;
}

}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity* identity) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && Identify(info, identity);
}

bool IdentifyFile(int fd, FileIdentity* identity) {
    struct stat info;
    return ::fstat(fd, &info) == 0 && Identify(info, identity);
}

// File times come from the coarse clock or a finer one: a change after now is stamped no
// earlier than now's coarse tick, so it shows once that tick lies past the last change;
// with a tick to spare.
bool IsSettled(const FileIdentity& identity) {
    timespec now{}, tick{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    clock_getres(CLOCK_REALTIME_COARSE, &tick);
    return Nanoseconds(now) - identity.changedNs > 2 * Nanoseconds(tick);
}

}  // namespace plat
