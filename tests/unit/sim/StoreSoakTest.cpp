// Writers of the drive state killed with SIGKILL at random moments of their writes.
// TESSALY_SOAK_KILLS sets how many (1000), TESSALY_SOAK_SEED replays a run's kill moments.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "sim/Devices.h"
#include "sim/Utf16Names.h"
#include "unit/sim/TempHost.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kFingers = 5;
// Big enough that a write takes a while for a kill to land in.
constexpr size_t kTemplateBytes = 8 << 10;

uint64_t Setting(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

// Two complete states that take turns, both derived from the sequence number: the
// failed-attempt count, the names of the fingerprints, how many there are (an enrollment
// stored) and the enrollment in progress all change together.
std::string FingerName(uint64_t seq, size_t i) {
    return (seq % 2 ? "odd" : "even") + std::to_string(seq % 100000) + char('a' + i);
}
std::string Template(uint64_t seq, size_t i) {
    return std::string(kTemplateBytes, static_cast<char>('A' + i + seq % 2 * 8));
}
size_t FingerCount(uint64_t seq) { return seq % 2 ? kFingers : kFingers - 1; }

void Apply(sim::Machine& m, uint64_t seq) {
    m.nextSerial = seq;
    sim::Drive& d = m.drives.at(0);
    d.failCount = seq % 2 ? 9 : 3;
    d.fingers.resize(FingerCount(seq));
    for (size_t i = 0; i < d.fingers.size(); ++i) {
        d.fingers[i].id = static_cast<uint8_t>(i + 1);
        d.fingers[i].name = sim::NameFromUtf8(FingerName(seq, i));
        d.fingers[i].templ = Template(seq, i);
    }
    sim::Enrollment e;
    e.templ = seq % 2 ? "K" : "J";
    e.captures = seq % 2 ? 4 : 2;
    e.lastPlacement = seq;
    d.enrollment = e;
}

// Empty when m is one of the two states whole, else what is mixed.
std::string Mixed(const sim::Machine& m) {
    if (m.drives.size() != 1) return std::to_string(m.drives.size()) + " drives";
    const uint64_t seq = m.nextSerial;
    const sim::Drive& d = m.drives[0];
    if (d.failCount != (seq % 2 ? 9 : 3)) return "failed count " + std::to_string(d.failCount);
    if (d.fingers.size() != FingerCount(seq)) return std::to_string(d.fingers.size()) + " fingerprints";
    for (size_t i = 0; i < d.fingers.size(); ++i)
        if (sim::NameToUtf8(d.fingers[i].name) != FingerName(seq, i) || d.fingers[i].templ != Template(seq, i))
            return "fingerprint " + std::to_string(i) + " \"" + sim::NameToUtf8(d.fingers[i].name) + "\"";
    if (!d.enrollment || d.enrollment->templ != (seq % 2 ? "K" : "J") || d.enrollment->captures != (seq % 2 ? 4 : 2) ||
        d.enrollment->lastPlacement != seq)
        return "enrollment";
    return {};
}

// Writes the next state over and over, reporting each sequence number once it is stored.
[[noreturn]] void WriteForever(int report) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (;;) {
        uint64_t seq = 0;
        sim::StoreResult r = sim::UpdateMachine([&](sim::Machine& m) {
            seq = m.nextSerial + 1;
            Apply(m, seq);
            return true;
        });
        if (!r.ok()) {
            std::fprintf(stderr, "writer: %s\n", r.error.c_str());
            _exit(1);
        }
        if (write(report, &seq, sizeof seq) != sizeof seq) _exit(1);
    }
}

class Writer {
public:
    Writer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            WriteForever(fds[1]);
        }
        close(fds[1]);
        m_report = fds[0];
    }
    ~Writer() {
        Kill();
        if (m_report >= 0) close(m_report);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Started() const { return m_pid > 0 && m_report >= 0; }
    // Blocks for the next report; false once the writer is gone.
    bool Next(uint64_t* seq) { return read(m_report, seq, sizeof *seq) == sizeof *seq; }
    // Kills it and waits; true when SIGKILL ended it (not a failure of its own).
    bool Kill() {
        if (m_pid <= 0) return false;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    pid_t m_pid = 0;
    int m_report = -1;
};

// In memory where the machine has it: a kill meets the page cache either way, and the
// disk's flushes would only make each round slower.
class StoreSoakTest : public TempHost {
protected:
    void SetUp() override {
        TempHost::SetUp();
        if (std::filesystem::is_directory("/dev/shm")) m_memoryHost.emplace("/dev/shm");
    }
    std::optional<test_support::ScopedHost> m_memoryHost;
};

TEST_F(StoreSoakTest, WritersKilledAtRandomMomentsLeaveTheLastStoredStateOrTheNext) {
    const uint64_t kills = Setting("TESSALY_SOAK_KILLS", 1000);
    const uint64_t seed = Setting("TESSALY_SOAK_SEED", std::random_device{}());
    std::printf("store soak: %llu kills, TESSALY_SOAK_SEED=%llu\n", static_cast<unsigned long long>(kills),
                static_cast<unsigned long long>(seed));
    std::mt19937_64 random(seed);

    ASSERT_TRUE(sim::AddDrive({}).ok());
    // One write's duration, so that the kills spread over whole write cycles.
    const Clock::time_point calibration = Clock::now();
    for (int i = 0; i < 10; ++i) Change([](sim::Machine& m) { Apply(m, m.nextSerial + 1); });
    const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - calibration) / 10;

    const Clock::time_point start = Clock::now();
    uint64_t survived = 0, torn = 0, unreported = 0;
    uint64_t acknowledged = State().nextSerial;
    for (uint64_t round = 0; round < kills; ++round) {
        Writer writer;
        ASSERT_TRUE(writer.Started());
        // Within the writer's first two writes, from its start to the rename of the second.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (2 * cycle.count() + 1)));
        ASSERT_TRUE(writer.Kill()) << "round " << round << ": the writer failed before the kill";
        for (uint64_t seq; writer.Next(&seq);) acknowledged = seq;

        torn += access((sim::StateFilePath() + ".tmp").c_str(), F_OK) == 0;
        sim::Machine m;
        sim::StoreResult r = sim::ReadMachine(m);
        ASSERT_TRUE(r.ok()) << "round " << round << ": " << r.error.substr(0, 300);
        ASSERT_EQ(Mixed(m), "") << "round " << round << ", sequence " << m.nextSerial;
        ASSERT_TRUE(m.nextSerial == acknowledged || m.nextSerial == acknowledged + 1)
            << "round " << round << ": state " << m.nextSerial << " after the write of " << acknowledged
            << " was reported";
        unreported += m.nextSerial == acknowledged + 1;
        acknowledged = m.nextSerial;
        ++survived;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "store soak: survived %llu kills in %.1f s (a write takes %lld us); %llu mid-write (temporary file left), %llu "
        "after the "
        "rename before the report\n",
        static_cast<unsigned long long>(survived), seconds, static_cast<long long>(cycle.count()),
        static_cast<unsigned long long>(torn), static_cast<unsigned long long>(unreported));
    // Kills that never met a write in progress would prove nothing.
    EXPECT_GT(torn, 0u);
    EXPECT_TRUE(sim::UpdateMachine([](sim::Machine&) { return true; }).ok()) << "a dead writer's lock outlived it";
}

}  // namespace
