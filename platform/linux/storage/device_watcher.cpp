#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_change.h"
#include "platform/file_identity.h"
#include "platform/linux/host_internal.h"
#include "platform/thread_start.h"
#include "platform/window.h"
#include "sim/MachineRules.h"
#include "sim/MachineStore.h"
#include "sim/Storage.h"

namespace plat {
namespace {

struct Present {
    std::string volume;          // what the letter names; a new volume under an old letter is a change
    uint64_t attachments = 0;    // so is the same volume gone and back between two looks
    bool promptsFormat = false;  // as the volume was when it got its letter, whenever we look

    bool SameAs(const Present& other) const { return volume == other.volume && attachments == other.attachments; }
};
using Snapshot = std::map<char, Present>;

Snapshot TakeSnapshot() {
    Snapshot snapshot;
    for (const sim::LogicalVolume& v : sim::LogicalVolumes(sim::FreeSpace::Skipped))
        if (v.type == sim::DriveType::Removable) snapshot[v.letter] = {v.volumePath, v.attachments, v.promptsFormat};
    return snapshot;
}

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

struct Watcher {
    std::mutex mutex;  // start and stop
    std::thread* thread = nullptr;
    pid_t owner = 0;
    int inotifyFd = -1;
    int stopFd = -1;
    int watch = -1;
    std::string folder;
    std::string stampName;
    Snapshot known;  // the watcher thread's alone while it runs

    std::mutex listenerMutex;
    UnformattedVolumeListener listener;
};

// Never destroyed: the thread may still run while static objects go away.
Watcher& TheWatcher() {
    static auto* watcher = new Watcher;
    return *watcher;
}

// The state folder goes away when the host is reset; it is watched again once re-created.
bool Arm(Watcher& w) {
    if (!detail::MakeDirectories(w.folder, 0700)) return false;
    w.watch = inotify_add_watch(w.inotifyFd, w.folder.c_str(),
                                IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_ONLYDIR);
    return w.watch >= 0;
}

void Announce(Watcher& w) {
    Snapshot now = TakeSnapshot();
    std::vector<char> unformatted;
    for (const auto& [letter, before] : w.known) {
        auto it = now.find(letter);
        if (it == now.end() || !it->second.SameAs(before)) BroadcastDeviceChange(DBT_DEVICEREMOVECOMPLETE);
    }
    for (const auto& [letter, present] : now) {
        auto it = w.known.find(letter);
        if (it != w.known.end() && it->second.SameAs(present)) continue;
        BroadcastDeviceChange(DBT_DEVICEARRIVAL);
        if (present.promptsFormat) unformatted.push_back(letter);
    }
    w.known = std::move(now);
    if (unformatted.empty()) return;
    UnformattedVolumeListener listener;
    {
        std::lock_guard lock(w.listenerMutex);
        listener = w.listener;
    }
    if (listener)
        for (char letter : unformatted) listener(letter);
}

// How long to wait for the next change the machine makes by itself (a drive back from
// its reset): its time comes without anyone writing the state, so the watcher stores it
// and hears of it like any other change. -1: none pending.
int MillisecondsToDueChange(bool lastStoreFailed) {
    std::optional<int64_t> due = sim::NextDueChange();
    if (!due) return -1;
    int64_t wait = std::clamp<int64_t>(*due - sim::MachineClockMs() + 1, 0, 60000);
    // A state that cannot be written would be due again at once.
    return lastStoreFailed ? std::max<int>(static_cast<int>(wait), 100) : static_cast<int>(wait);
}

void Run(Watcher& w) {
    alignas(inotify_event) char buffer[16 * 1024];
    bool storeFailed = false;
    for (;;) {
        pollfd fds[2] = {{w.inotifyFd, POLLIN, 0}, {w.stopFd, POLLIN, 0}};
        int ready = poll(fds, 2, MillisecondsToDueChange(storeFailed));
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "device notifications: poll: %s\n", std::strerror(errno));
            return;
        }
        if (fds[1].revents) return;
        if (ready == 0) {
            storeFailed = !sim::StoreDueChanges().ok();
            continue;
        }
        bool changed = false;
        bool lost = false;
        ssize_t n;
        while ((n = read(w.inotifyFd, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF)) lost = true;
                else if (event->mask & IN_Q_OVERFLOW) changed = true;
                else if (event->len && w.stampName == event->name) changed = true;
                p += sizeof(inotify_event) + event->len;
            }
        }
        if (lost) {
            inotify_rm_watch(w.inotifyFd, w.watch);
            // A reset host loses the folder; re-created here, as the store would.
            while (!Arm(w) && poll(fds + 1, 1, 50) == 0) {
            }
            changed = true;
        }
        if (changed) Announce(w);
    }
}

void StopAtExit() { StopDeviceNotifications(); }

}  // namespace

// A thread pays for itself only on a state that takes a while to parse: a drive and a few
// sticks take a tenth of a millisecond, 60 sticks (20 KB) most of one.
constexpr off_t kStateWorthReadingAhead = 4 * 1024;

void ReadVolumesAhead() {
    FileIdentity state;
    if (!IdentifyFile(sim::StateFilePath(), &state) || state.size < kStateWorthReadingAhead) return;
    StartThreadOnAnotherCore([] { sim::LogicalVolumes(sim::FreeSpace::Skipped); });
}

bool StartDeviceNotifications() {
    Watcher& w = TheWatcher();
    std::lock_guard lock(w.mutex);
    if (w.thread && w.owner == getpid()) return true;
    if (w.thread) {
        // A forked child inherits the parent's watcher but not its thread.
        close(w.inotifyFd);
        close(w.stopFd);
        w.thread = nullptr;
    }
    w.folder = sim::StateFolder();
    w.stampName = BaseName(sim::VolumeStampPath());
    w.inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    w.stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Watching before the baseline is taken: a change in between is announced, not lost.
    if (w.inotifyFd < 0 || w.stopFd < 0 || !Arm(w)) {
        std::fprintf(stderr, "device notifications: cannot watch %s: %s\n", w.folder.c_str(), std::strerror(errno));
        if (w.inotifyFd >= 0) close(w.inotifyFd);
        if (w.stopFd >= 0) close(w.stopFd);
        w.inotifyFd = w.stopFd = -1;
        return false;
    }
    w.known = TakeSnapshot();
    w.owner = getpid();
    w.thread = new std::thread([&w] { Run(w); });
    static bool registered = std::atexit(StopAtExit) == 0;
    (void)registered;
    return true;
}

void StopDeviceNotifications() {
    Watcher& w = TheWatcher();
    std::lock_guard lock(w.mutex);
    if (!w.thread) return;
    if (w.owner != getpid() || w.thread->get_id() == std::this_thread::get_id()) {
        // The parent's thread in a forked child, or exit called on the watcher itself.
        w.thread = nullptr;
        return;
    }
    uint64_t one = 1;
    if (write(w.stopFd, &one, sizeof one) < 0)
        std::fprintf(stderr, "device notifications: cannot stop: %s\n", std::strerror(errno));
    w.thread->join();
    delete w.thread;
    w.thread = nullptr;
    close(w.inotifyFd);
    close(w.stopFd);
    w.inotifyFd = w.stopFd = w.watch = -1;
}

void SetUnformattedVolumeListener(UnformattedVolumeListener listener) {
    Watcher& w = TheWatcher();
    std::lock_guard lock(w.listenerMutex);
    w.listener = std::move(listener);
}

}  // namespace plat
