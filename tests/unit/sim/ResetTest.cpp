// A drive's own USB reset: its times live in the state, so it runs its course whichever
// process reads the state, and whether or not the one that asked for it still lives.

#include <chrono>
#include <thread>

#include "sim/Devices.h"
#include "sim/MachineRules.h"
#include "sim/Storage.h"
#include "support/case_name.h"
#include "support/child_reset.h"
#include "unit/sim/TempHost.h"

namespace {

class ResetTest : public TempHost {
protected:
    // A machine holding one unlocked drive (both volumes lettered) whose reset drops it at
    // 1000 and brings it back at backAt.
    static sim::Machine Resetting(std::optional<int64_t> backAt) {
        EXPECT_TRUE(sim::AddDrive({}).ok());
        sim::Machine m = State();
        sim::UnlockDrive(m, m.drives.at(0));
        m.drives.at(0).reset = sim::UsbReset{1000, false, backAt};
        return m;
    }

    static bool AddDrive(int reattachMs) {
        sim::DriveSpec spec;
        spec.reattachMs = reattachMs;
        return sim::AddDrive(spec).ok();
    }

    // Polls the state, as any reader does, until pred holds or about five seconds passed.
    template <typename Pred>
    static bool PollUntil(Pred pred) {
        for (int i = 0; i < 2500; ++i) {
            if (pred(DriveState())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

struct DueTimeCase {
    const char* name;
    std::optional<int64_t> backAt;
    int64_t now;
    bool changed;
    bool attached;
    bool resetting;
    std::optional<int64_t> next;
    friend void PrintTo(const DueTimeCase& c, std::ostream* os) { *os << c.name; }
};

const DueTimeCase kDueTimeCases[] = {
    {"acknowledged, still on the bus", 3000, 999, false, true, true, 1000},
    {"off the bus", 3000, 1000, true, false, true, 3000},
    {"still off", 3000, 2999, true, false, true, 3000},
    {"back", 3000, 3000, true, true, false, std::nullopt},
    {"long past: off and back in one look", 3000, 1'000'000, true, true, false, std::nullopt},
    {"never back", std::nullopt, 1'000'000'000, true, false, true, std::nullopt},
};

class ResetDueTimes : public ResetTest, public ::testing::WithParamInterface<DueTimeCase> {};

TEST_P(ResetDueTimes, TimesInTheStateApplyWhenTheirTimeComes) {
    const DueTimeCase& c = GetParam();
    sim::Machine m = Resetting(c.backAt);
    uint64_t attachments = m.drives[0].publicVolume.attachments;

    EXPECT_EQ(sim::ApplyDueChanges(m, c.now), c.changed);

    const sim::Drive& d = m.drives[0];
    EXPECT_EQ(d.attached, c.attached);
    EXPECT_EQ(d.reset.has_value(), c.resetting);
    EXPECT_TRUE(d.unlocked) << "the session survives the reset";
    EXPECT_EQ(sim::NextDueChange(m), c.next);
    bool back = c.attached && !c.resetting;
    EXPECT_EQ(d.publicVolume.attachments, back ? attachments + 1 : attachments);
    EXPECT_EQ(d.publicVolume.letter != 0, c.attached);
    EXPECT_EQ(d.privateVolume.letter != 0, c.attached);
}

INSTANTIATE_TEST_SUITE_P(Reset, ResetDueTimes, ::testing::ValuesIn(kDueTimeCases), test_support::CaseName());

// Two drives off the bus come back in the order of their times, whatever the order of
// the list: the first back takes the lower disks.
TEST_F(ResetTest, DueChangesApplyInTimeOrder) {
    for (const char* identity : {"LATE", "EARLY"}) {
        sim::DriveSpec spec;
        spec.identity = identity;
        ASSERT_TRUE(sim::AddDrive(spec).ok());
    }
    sim::Machine m = State();
    for (sim::Drive& d : m.drives) sim::DetachDrive(d);
    m.FindDrive("LATE")->reset = sim::UsbReset{0, true, 2000};
    m.FindDrive("EARLY")->reset = sim::UsbReset{0, true, 1500};
    ASSERT_TRUE(sim::ApplyDueChanges(m, 5000));
    EXPECT_LT(m.FindDrive("EARLY")->publicVolume.disk, m.FindDrive("LATE")->publicVolume.disk);
    EXPECT_EQ(m.FindDrive("EARLY")->publicVolume.letter, 'D');
}

struct PlugCase {
    const char* name;
    bool dropped;
    sim::StoreResult (*act)(const std::string&);
    bool refused;
    bool attached;
    friend void PrintTo(const PlugCase& c, std::ostream* os) { *os << c.name; }
};

const PlugCase kPlugCases[] = {
    {"pulled out before it dropped", false, sim::UnplugDrive, false, false},
    {"pulled out while off the bus", true, sim::UnplugDrive, false, false},
    {"plugged in while off the bus", true, sim::PlugDrive, false, true},
    {"plugged in before it dropped", false, sim::PlugDrive, true, true},
};

class ResetAndPlugging : public ResetTest, public ::testing::WithParamInterface<PlugCase> {};

TEST_P(ResetAndPlugging, PullingOutEndsTheResetAndPluggingInStartsANewSession) {
    const PlugCase& c = GetParam();
    ASSERT_TRUE(sim::AddDrive({}).ok());
    Change([&](sim::Machine& m) {
        sim::Drive& d = m.drives.at(0);
        sim::UnlockDrive(m, d);
        int64_t now = sim::MachineClockMs();
        // Not yet dropped: drops in an hour; dropped: back in an hour.
        d.reset = sim::UsbReset{c.dropped ? now : now + 3'600'000, false, now + 3'600'000};
        if (c.dropped) sim::ApplyDueChanges(m, now);
    });

    EXPECT_EQ(c.act({}).ok(), !c.refused);

    sim::Drive d = DriveState();
    EXPECT_EQ(d.attached, c.attached);
    EXPECT_EQ(d.reset.has_value(), c.refused);
    if (!c.refused) {
        EXPECT_FALSE(d.unlocked);
        EXPECT_EQ(sim::NextDueChange(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Reset, ResetAndPlugging, ::testing::ValuesIn(kPlugCases), test_support::CaseName());

// The process that asked ends at once, as a client killed in the middle of a repartition
// does: the drive still leaves the bus and comes back, for any reader of the state.
TEST_F(ResetTest, ResetOutlivesTheProcessThatAskedForIt) {
    ASSERT_TRUE(AddDrive(2000));
    uint64_t attachments = DriveState().publicVolume.attachments;
    ASSERT_TRUE(test_support::ResetFromAProcessThatEnds());

    EXPECT_TRUE(PollUntil([](const sim::Drive& d) { return d.attached && !d.reset; })) << "never came back";
    EXPECT_EQ(DriveState().publicVolume.attachments, attachments + 1) << "never left the bus";
    EXPECT_EQ(sim::LogicalVolumes().size(), 2u);

    // Read, not yet stored: a watcher stores it, and then nothing is pending.
    ASSERT_TRUE(sim::NextDueChange());
    EXPECT_LE(*sim::NextDueChange(), sim::MachineClockMs());
    ASSERT_TRUE(sim::StoreDueChanges().ok());
    EXPECT_EQ(sim::NextDueChange(), std::nullopt);
}

TEST_F(ResetTest, ADriveThatNeverComesBackStaysResetting) {
    ASSERT_TRUE(AddDrive(sim::kNeverReattach));
    ASSERT_TRUE(sim::ResetDrive().ok());
    EXPECT_TRUE(PollUntil([](const sim::Drive& d) { return !d.attached; }));
    ASSERT_TRUE(sim::StoreDueChanges().ok());
    sim::Drive d = DriveState();
    ASSERT_TRUE(d.reset);
    EXPECT_TRUE(d.reset->dropped);
    EXPECT_FALSE(d.reset->backAt);
    EXPECT_EQ(sim::NextDueChange(), std::nullopt) << "nothing left to wait for";
}

}  // namespace
