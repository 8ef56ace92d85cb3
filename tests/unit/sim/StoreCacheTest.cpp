#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "sim/HostFiles.h"
#include "support/case_name.h"
#include "unit/sim/TempHost.h"

namespace {

class StoreCacheTest : public TempHost {};

constexpr uint64_t kBefore = 100;

// The state with this serial, as the store would write it.
std::string StateText(uint64_t serial) {
    sim::Machine m;
    m.nextSerial = serial;
    return sim::SerializeMachine(m);
}

void SetSerial(uint64_t serial) {
    sim::UpdateMachine([serial](sim::Machine& m) {
        m.nextSerial = serial;
        return true;
    });
}

// The serial a read finds; none when the read fails.
std::optional<uint64_t> ReadSerial() {
    sim::StoreResult r;
    std::shared_ptr<const sim::Machine> m = sim::ReadMachineShared(&r);
    if (!m) return std::nullopt;
    return m->nextSerial;
}

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

struct StateChange {
    const char* what;
    void (*change)(const std::string& file);
    std::optional<uint64_t> after;  // none: the read fails
    friend void PrintTo(const StateChange& c, std::ostream* os) { *os << c.what; }
};

const StateChange kStateChanges[] = {
    {"updated here", [](const std::string&) { SetSerial(kBefore + 1); }, kBefore + 1},
    {"updated by another process",
     [](const std::string&) {
         pid_t child = fork();
         if (child == 0) {
             SetSerial(kBefore + 2);
             _exit(0);
         }
         waitpid(child, nullptr, 0);
     },
     kBefore + 2},
    {"rewritten in place, same size",
     [](const std::string& file) { std::ofstream(file, std::ios::trunc) << StateText(kBefore + 3); }, kBefore + 3},
    {"replaced",
     [](const std::string& file) { ASSERT_TRUE(sim::WriteFileAtomically(file, StateText(kBefore + 4), nullptr)); },
     kBefore + 4},
    {"removed", [](const std::string& file) { std::filesystem::remove(file); }, sim::Machine{}.nextSerial},
    {"damaged", [](const std::string& file) { std::ofstream(file, std::ios::trunc) << "{ broken"; }, std::nullopt},
};

// Each change, to a file that had settled when the machine was kept or to a fresh one.
using StateChangeCase = std::tuple<StateChange, bool>;

class StateChanges : public StoreCacheTest, public ::testing::WithParamInterface<StateChangeCase> {};

std::string StateChangeName(const ::testing::TestParamInfo<StateChangeCase>& info) {
    const auto& [change, settled] = info.param;
    return test_support::TestNameOf(std::string(change.what) + (settled ? ", settled" : ", fresh"));
}

}  // namespace

// The machine is kept between reads; every way the state file changes afterwards is seen
// by the next read, whether the file had settled when it was kept or not.
TEST_P(StateChanges, EveryChangeOfTheStateIsSeen) {
    const auto& [c, settled] = GetParam();
    SetSerial(kBefore);
    if (settled) Settle();
    EXPECT_EQ(ReadSerial(), kBefore);
    EXPECT_EQ(ReadSerial(), kBefore);
    c.change(sim::StateFilePath());
    EXPECT_EQ(ReadSerial(), c.after);
    sim::Machine copy;
    EXPECT_EQ(sim::ReadMachine(copy).ok(), c.after.has_value());
    if (c.after) {
        EXPECT_EQ(copy.nextSerial, *c.after);
    }
}

INSTANTIATE_TEST_SUITE_P(StoreCache, StateChanges,
                         ::testing::Combine(::testing::ValuesIn(kStateChanges), ::testing::Bool()), StateChangeName);

// A machine handed out stays as it was read, while the next read sees the change.
TEST_F(StoreCacheTest, AMachineHandedOutIsNotChangedUnderItsHolder) {
    SetSerial(kBefore);
    Settle();
    std::shared_ptr<const sim::Machine> held = sim::ReadMachineShared();
    ASSERT_NE(held, nullptr);
    SetSerial(kBefore + 1);
    EXPECT_EQ(held->nextSerial, kBefore);
    EXPECT_EQ(ReadSerial(), kBefore + 1);
}

// Each host folder is a machine of its own.
TEST_F(StoreCacheTest, AnotherHostIsAnotherMachine) {
    SetSerial(kBefore);
    Settle();
    EXPECT_EQ(ReadSerial(), kBefore);
    {
        test_support::ScopedHost second;
        ASSERT_FALSE(second.Dir().empty());
        SetSerial(kBefore + 7);
        EXPECT_EQ(ReadSerial(), kBefore + 7);
    }
    EXPECT_EQ(ReadSerial(), kBefore);
}
