/*
 * Checks the machine's state file against writers in several processes, writers killed by SIGKILL,
 * damaged contents and a pipe in its place. The tests change the state through sim calls such as
 * UpdateMachine and AddDrive, then read it back through ReadMachine or straight from disk. In the
 * two tests that fork, the children only write and the assertions stay in the parent, where gtest
 * can count them. The state file is what parent and children share, so a lost or torn write shows
 * in what the parent reads.
 */
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "sim/Devices.h"
#include "support/case_name.h"
#include "unit/sim/TempHost.h"

namespace {

class StoreTest : public TempHost {};

// Raises the serial counter count times, one locked update each.
void Increment(int count) {
    // The result of an update is dropped here, because this runs in a forked child: a failed or
    // lost update shows as a sum that is too low in the parent.
    for (int i = 0; i < count; ++i)
        sim::UpdateMachine([](sim::Machine& m) {
            ++m.nextSerial;
            return true;
        });
}

// Reads byte for byte, so texts can be compared exactly; a file that can't be opened gives an
// empty string.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct WriterCase {
    // updates counts per thread, so a case adds processes * threads * updates to the counter: 2 *
    // 1 * 300 = 600, and 3 * 2 * 100 = 600 as well.
    const char* name;
    int processes;
    int threads;
    int updates;
    friend void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }
};

const WriterCase kWriterCases[] = {
    {"two processes of one thread", 2, 1, 300},
    {"three processes of two threads", 3, 2, 100},
};

class ConcurrentWriters : public StoreTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(ConcurrentWriters, ConcurrentWritersLoseNoUpdate) {
    const WriterCase& c = GetParam();
    // Read before the first fork and added to the expected sum, so the test doesn't depend on
    // where a new machine's counter begins.
    uint64_t start = State().nextSerial;
    std::vector<pid_t> children;
    for (int p = 0; p < c.processes; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Threads are started only after the fork, since a fork copies just the calling
            // thread.
            std::vector<std::thread> threads;
            for (int t = 0; t < c.threads; ++t) threads.emplace_back(Increment, c.updates);
            for (std::thread& t : threads) t.join();
            // Leaves without returning into gtest, which would otherwise run the fixture's
            // teardown in the child as well.
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        // Waiting for the children comes before the final read, so no update is still under way
        // then. Exit status 0 says only that the child got to its end; the sum below tells whether
        // its updates were stored.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(State().nextSerial, start + static_cast<uint64_t>(c.processes * c.threads * c.updates))
        << c.processes << " processes, " << c.threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(Store, ConcurrentWriters, ::testing::ValuesIn(kWriterCases), test_support::CaseName());

// Every drive carries the same generation number in several fields, so a state mixed
// from two writes shows at once.
::testing::AssertionResult Whole(const sim::Machine& m, const std::string& padding) {
    // The number is parsed from the model, which starts with the 11 characters of "generation ".
    // For generation 3 the capacity must be 3 << 20 = 3145728, the vendor the padding followed by
    // "3", and nextSerial 3.
    for (const sim::Drive& d : m.drives) {
        if (d.model.rfind("generation ", 0) != 0) continue;  // no write finished yet
        uint64_t g = std::stoull(d.model.substr(11));
        if (g != m.nextSerial || d.capacity != static_cast<int64_t>(g) << 20 || d.vendor != padding + std::to_string(g))
            return ::testing::AssertionFailure() << "mixed generations around " << m.nextSerial;
    }
    return ::testing::AssertionSuccess();
}

// A writer killed at any moment while readers look on: every state read is old or new.
TEST_F(StoreTest, WriterKilledMidWriteLeavesOldOrNewState) {
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(sim::AddDrive({}).ok());
    // Repeated in each of the four drives, this adds 128 KiB to the state, so that a write takes
    // longer and a kill is likelier to land inside one.
    const std::string padding(32 * 1024, 'p');
    // The fixed seed repeats the delays from run to run, but not the exact points at which the
    // kills land.
    std::mt19937 random(12345);
    uint64_t lastGeneration = 0;
    int reads = 0;
    for (int round = 0; round < 200; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child never leaves this loop by itself; only the parent's SIGKILL ends it.
            for (;;)
                sim::UpdateMachine([&](sim::Machine& m) {
                    // Counts on from the stored state, so a new round's writer continues where the
                    // killed one stopped.
                    uint64_t g = m.nextSerial + 1;
                    m.nextSerial = g;
                    for (sim::Drive& d : m.drives) {
                        d.capacity = static_cast<int64_t>(g) << 20;
                        d.model = "generation " + std::to_string(g);
                        d.vendor = padding + std::to_string(g);
                    }
                    return true;
                });
        }
        // The kill comes at a random moment after the round's first write, however slow the
        // build (a sanitizer's) makes the writes; a writer that never writes is killed too.
        auto delay = std::chrono::microseconds(random() % 25000);
        // At first this is the limit for a writer that stores nothing; once a write is seen, it is
        // replaced by the random delay.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        uint64_t roundStart = lastGeneration;
        bool wrote = false;
        bool killed = false;
        for (;;) {
            // The kill comes before the read in the same pass, so the loop reads once more after
            // the writer is dead and checks what it left behind before breaking off.
            if (std::chrono::steady_clock::now() >= until && !killed) {
                kill(pid, SIGKILL);
                int status = 0;
                ASSERT_EQ(waitpid(pid, &status, 0), pid);
                killed = true;
            }
            sim::Machine m;
            sim::StoreResult r = sim::ReadMachine(m);
            ++reads;
            if (!r.ok()) {
                // The writer loops forever and would outlive the failed test if it weren't ended
                // here.
                if (!killed) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
                FAIL() << "round " << round << ": " << r.error.substr(0, 200);
            }
            ASSERT_TRUE(Whole(m, padding)) << "round " << round;
            // lastGeneration carries over from round to round, so a kill may not bring back a
            // state older than one already read.
            ASSERT_GE(m.nextSerial, lastGeneration);
            lastGeneration = m.nextSerial;
            if (!wrote && lastGeneration > roundStart) {
                wrote = true;
                until = std::chrono::steady_clock::now() + delay;
            }
            if (killed) break;
        }
    }
    EXPECT_GT(lastGeneration, 100u);  // the writers got far enough to be cut mid-write
    // The dead writers' locks went with them.
    EXPECT_TRUE(sim::UpdateMachine([](sim::Machine&) { return true; }).ok());
}

TEST_F(StoreTest, DamagedStateIsReportedAndNeverOverwritten) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    std::string good = FileText(sim::StateFilePath());
    // An empty file counts as damage too, not as a new machine. The last text swaps the 13
    // characters of "letter": "D" for a two-letter value; it relies on the store writing exactly
    // that spacing, since replace throws when find returns npos.
    const std::vector<std::string> damaged{
        "",
        "{\"version\": 1, \"drives\": [",
        "not json at all",
        good.substr(0, good.size() / 2),
        "{\"version\": 99, \"volumeChanges\": 0, \"nextSerial\": 1, \"drives\": [], \"sticks\": [], \"faults\": {}}",
        // a letter that is no drive letter
        std::string(good).replace(good.find("\"letter\": \"D\""), 13, "\"letter\": \"DD\""),
    };
    for (const std::string& text : damaged) {
        {
            // The inner block closes the stream, so the text is on disk before the store reads it.
            std::ofstream out(sim::StateFilePath(), std::ios::binary | std::ios::trunc);
            out << text;
        }
        sim::Machine m;
        sim::StoreResult r = sim::ReadMachine(m);
        EXPECT_EQ(r.status, sim::StoreStatus::Corrupt) << text;
        EXPECT_NE(r.error.find(sim::StateFilePath()), std::string::npos) << r.error;
        // Calls that would change the machine must fail as well, and the file must still hold the
        // damaged text afterwards.
        EXPECT_FALSE(sim::PlaceFinger("A").ok());
        EXPECT_FALSE(sim::AddStick(8 << 20).ok());
        EXPECT_EQ(FileText(sim::StateFilePath()), text);
    }
    // Run while the last damaged text is still in place: a reset has to work without a readable
    // state.
    ASSERT_TRUE(sim::ResetHost().ok());
    EXPECT_TRUE(State().drives.empty());
}

// A pipe in the state file's place: nobody writes to it, and reading must not wait for
// someone to.
TEST_F(StoreTest, StateThatIsNoFileIsReportedWithoutWaiting) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    // mkfifo fails on a path that exists, so the state file has to go first.
    ASSERT_EQ(::unlink(sim::StateFilePath().c_str()), 0);
    ASSERT_EQ(::mkfifo(sim::StateFilePath().c_str(), 0600), 0);
    sim::Machine m;
    sim::StoreResult r = sim::ReadMachine(m);
    EXPECT_EQ(r.status, sim::StoreStatus::IoError);
    EXPECT_NE(r.error.find(sim::StateFilePath() + ": not a regular file"), std::string::npos) << r.error;
    EXPECT_FALSE(sim::PlaceFinger("A").ok());
    // stat looks at the pipe without opening it, so this check can't block; it shows that the
    // refused change did not put a regular file there.
    struct stat st {};
    ASSERT_EQ(::stat(sim::StateFilePath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(StoreTest, StateIsOwnerOnly) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    struct stat st {};
    ASSERT_EQ(stat(sim::StateFilePath().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(sim::StateFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StoreTest, ResetKeepsTheVolumeCounterRising) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    // Starting again from zero could repeat a number that was already seen, and a comparison of
    // counters would then miss the change. The stamp file must hold the same number as the state,
    // in decimal with a newline.
    uint64_t before = State().volumeChanges;
    ASSERT_TRUE(sim::ResetHost().ok());
    EXPECT_GT(State().volumeChanges, before);
    EXPECT_EQ(FileText(sim::VolumeStampPath()), std::to_string(State().volumeChanges) + "\n");
}

}  // namespace
