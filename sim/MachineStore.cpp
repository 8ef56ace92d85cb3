#include "sim/MachineStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/host.h"
#include "sim/HostFiles.h"
#include "sim/MachineRules.h"

namespace sim {
namespace {

// Holds the machine's advisory lock for its lifetime.
class MachineLock {
public:
    MachineLock() {
        if (!MakePrivateFolder(StateFolder())) {
            m_error = "cannot create " + StateFolder() + ": " + std::strerror(errno);
            return;
        }
        std::string path = StateFolder() + "/lock";
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = "cannot open " + path + ": " + std::strerror(errno);
            return;
        }
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = "cannot lock " + path + ": " + std::strerror(errno);
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~MachineLock() {
        if (m_fd >= 0)
            ::close(m_fd);  // releases the lock
    }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    bool held() const { return m_fd >= 0; }
    const std::string& error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

// Everything a watcher of the volumes would notice.
std::string VolumeSignature(const Machine& m) {
    std::string sig;
    auto add = [&sig](const Volume& v, bool present) {
        sig += v.guid + '|' + std::to_string(v.size) + '|' + (v.formatted ? 'f' : 'r') + '|' +
               std::to_string(v.fileSystem) + '|' + v.label + '|' + std::to_string(v.disk) + '|' +
               (v.letter ? v.letter : '-') + (present ? '+' : '-') + std::to_string(v.attachments) + ';';
    };
    for (const Drive& d : m.drives) {
        add(d.publicVolume, d.attached);
        add(d.privateVolume, d.attached && d.unlocked);
    }
    for (const Stick& s : m.sticks)
        add(s.volume, s.attached);
    return sig;
}

uint64_t ReadStamp() {
    std::string text;
    bool exists = false;
    if (!ReadWholeFile(VolumeStampPath(), text, exists))
        return 0;
    return std::strtoull(text.c_str(), nullptr, 10);
}

StoreResult WriteMachine(const Machine& m, bool volumesChanged) {
    std::string error;
    if (!WriteFileAtomically(StateFilePath(), SerializeMachine(m), &error))
        return {StoreStatus::IoError, error};
    if (volumesChanged &&
        !WriteFileAtomically(VolumeStampPath(), std::to_string(m.volumeChanges) + "\n", &error))
        return {StoreStatus::IoError, error};
    return {};
}

// The state as stored, before what has come due since it was written is applied.
StoreResult ReadStoredMachine(Machine& out) {
    std::string text;
    bool exists = false;
    if (!ReadWholeFile(StateFilePath(), text, exists)) {
        if (exists) {
            const char* why = errno == EINVAL ? "not a regular file" : std::strerror(errno);
            return {StoreStatus::IoError, "cannot read " + StateFilePath() + ": " + why};
        }
        out = Machine{};
        return {};
    }
    // Every SDK call reads the machine, most often unchanged; parsing costs many times the
    // read, so the last text read and its machine are kept. Only the same text hits. Never
    // destroyed: threads still polling the drive may read while the process exits.
    struct LastRead {
        std::mutex mutex;
        std::string text;
        Machine machine;
    };
    static LastRead* last = new LastRead;
    {
        std::lock_guard lock(last->mutex);
        if (!last->text.empty() && last->text == text) {
            out = last->machine;
            return {};
        }
    }
    StoreResult r = ParseMachine(text, out);
    if (!r.ok()) {
        r.error = StateFilePath() + " is damaged (" + r.error + "); \"fpdrive reset\" starts a fresh machine";
        return r;
    }
    std::lock_guard lock(last->mutex);
    last->text = std::move(text);
    last->machine = out;
    return r;
}

}  // namespace

std::string StateFolder() { return plat::HostDir() + "/sim"; }
std::string StateFilePath() { return StateFolder() + "/machine.json"; }
std::string VolumeStampPath() { return StateFolder() + "/volumes"; }

StoreResult ReadMachine(Machine& out) {
    StoreResult r = ReadStoredMachine(out);
    if (r.ok())
        ApplyDueChanges(out, MachineClockMs());
    return r;
}

StoreResult UpdateMachine(const std::function<bool(Machine&)>& change) {
    MachineLock lock;
    if (!lock.held())
        return {StoreStatus::IoError, lock.error()};
    Machine m;
    StoreResult r = ReadStoredMachine(m);
    if (!r.ok())
        return r;
    std::string before = VolumeSignature(m);
    // What came due is stored with this update, even when the change itself is not.
    std::optional<Machine> settled;
    if (ApplyDueChanges(m, MachineClockMs()))
        settled = m;
    if (!change(m)) {
        if (!settled)
            return {};
        m = std::move(*settled);
    }
    bool volumesChanged = VolumeSignature(m) != before;
    if (volumesChanged)
        ++m.volumeChanges;
    return WriteMachine(m, volumesChanged);
}

StoreResult StoreDueChanges() {
    return UpdateMachine([](Machine&) { return false; });
}

std::optional<int64_t> NextDueChange() {
    Machine m;
    if (!ReadStoredMachine(m).ok())
        return std::nullopt;
    return NextDueChange(m);
}

StoreResult ResetHost() {
    MachineLock lock;
    if (!lock.held())
        return {StoreStatus::IoError, lock.error()};
    Machine old;
    uint64_t changes = ReadMachine(old).ok() ? old.volumeChanges : 0;
    changes = std::max(changes, ReadStamp());
    if (!RemoveInsideHost(plat::HostDir() + "/volumes"))
        return {StoreStatus::IoError, "cannot remove " + plat::HostDir() + "/volumes"};
    Machine fresh;
    // Watchers compare the counter, so it never goes back.
    fresh.volumeChanges = changes + 1;
    return WriteMachine(fresh, true);
}

}  // namespace sim
