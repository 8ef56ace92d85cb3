#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/device_change.h"
#include "platform/format_prompt.h"
#include "platform/storage.h"
#include "platform/window.h"
#include "support/child_reset.h"
#include "temporary_host.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Recorder : plat::WindowProcedure {
    std::vector<plat::WPARAM> events;
    plat::LRESULT HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM wParam, plat::LPARAM) override {
        if (message == plat::WM_DEVICECHANGE) events.push_back(wParam);
        return 0;
    }
};

// The letters the unformatted-volume listener is called with, from the watcher's thread.
class PromptedLetters {
public:
    PromptedLetters() {
        plat::SetUnformattedVolumeListener([this](char letter) {
            std::lock_guard lock(m_mutex);
            m_letters.push_back(letter);
            m_called.notify_all();
        });
    }
    ~PromptedLetters() { plat::SetUnformattedVolumeListener({}); }

    // The letters so far, once there is one or the time is up.
    std::vector<char> WhenAny(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        m_called.wait_for(lock, limit, [&] { return !m_letters.empty(); });
        return m_letters;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_called;
    std::vector<char> m_letters;
};

class DeviceChangeTest : public TemporaryHost {
protected:
    void SetUp() override {
        TemporaryHost::SetUp();
        plat::CreateParams params;
        params.className = "DeviceChangeTest";
        params.native = false;
        m_window = plat::CreateWindowEx(params, &m_recorder);
        ASSERT_NE(m_window, nullptr);
    }

    void TearDown() override {
        plat::StopDeviceNotifications();
        plat::SetUnformattedVolumeListener({});
        plat::SetFormatPromptPresenter({});
        plat::DestroyWindow(m_window);
        TemporaryHost::TearDown();
    }

    // Pumps this thread's queue until count broadcasts arrived or the time is up.
    std::chrono::milliseconds PumpUntil(size_t count, std::chrono::milliseconds limit) {
        return PumpUntilDone([&] { return m_recorder.events.size() >= count; }, limit);
    }

    template <typename Done>
    std::chrono::milliseconds PumpUntilDone(Done done, std::chrono::milliseconds limit) {
        auto start = Clock::now();
        while (!done() && Clock::now() - start < limit) {
            plat::MSG msg;
            if (plat::PeekMessage(&msg, true)) plat::DispatchMessage(msg);
            else usleep(2000);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    Recorder m_recorder;
    plat::HWND m_window = nullptr;
};

constexpr std::chrono::milliseconds kPrompt{300};

TEST_F(DeviceChangeTest, ChangesByAnotherProcessReachTopLevelWindows) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(go[1]);
        char step;
        bool ok = read(go[0], &step, 1) == 1 && sim::AddStick(8LL << 30).ok() && read(go[0], &step, 1) == 1 &&
                  sim::UnplugStick().ok();
        _exit(ok ? 0 : 1);
    }
    close(go[0]);

    ASSERT_TRUE(plat::StartDeviceNotifications());
    EXPECT_TRUE(plat::StartDeviceNotifications());  // a second start keeps the one watcher
    PumpUntil(1, std::chrono::milliseconds(100));
    EXPECT_TRUE(m_recorder.events.empty()) << "volumes present at start are no change";

    ASSERT_EQ(write(go[1], "1", 1), 1);
    EXPECT_LT(PumpUntil(1, std::chrono::seconds(3)), kPrompt);
    ASSERT_EQ(m_recorder.events, std::vector<plat::WPARAM>{plat::DBT_DEVICEARRIVAL});

    ASSERT_EQ(write(go[1], "2", 1), 1);
    EXPECT_LT(PumpUntil(2, std::chrono::seconds(3)), kPrompt);
    EXPECT_EQ(m_recorder.events, (std::vector<plat::WPARAM>{plat::DBT_DEVICEARRIVAL, plat::DBT_DEVICEREMOVECOMPLETE}));
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(DeviceChangeTest, OneBroadcastPerVolumeThatChanged) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    ASSERT_TRUE(plat::StartDeviceNotifications());
    Unlock();  // the private volume gets a letter
    PumpUntil(1, std::chrono::seconds(3));
    ASSERT_TRUE(sim::UnplugDrive().ok());  // both volumes go
    PumpUntil(3, std::chrono::seconds(3));
    EXPECT_EQ(m_recorder.events, (std::vector<plat::WPARAM>{plat::DBT_DEVICEARRIVAL, plat::DBT_DEVICEREMOVECOMPLETE,
                                                            plat::DBT_DEVICEREMOVECOMPLETE}));

    plat::StopDeviceNotifications();
    ASSERT_TRUE(sim::PlugDrive().ok());
    PumpUntil(4, std::chrono::milliseconds(200));
    EXPECT_EQ(m_recorder.events.size(), 3u) << "a stopped watcher announces nothing";
}

TEST_F(DeviceChangeTest, UnformattedVolumeGettingALetterCallsTheListener) {
    PromptedLetters prompted;
    ASSERT_TRUE(sim::AddDrive({}).ok());
    ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                    return sim::Repartition(m.drives.at(0), 8LL << 30, "Public", 3, "Secret", 3);
                }).ok());
    ASSERT_TRUE(plat::StartDeviceNotifications());

    ASSERT_TRUE(sim::AddStick(8LL << 30).ok());  // formatted: no prompt
    PumpUntil(1, std::chrono::seconds(3));
    // The repartitioned drive keeps its letter until its reset drops it off the bus; the
    // re-attached, unformatted public volume then gets a letter again.
    ASSERT_TRUE(sim::ResetDrive().ok());
    PumpUntil(3, std::chrono::seconds(3));
    EXPECT_EQ(m_recorder.events, (std::vector<plat::WPARAM>{plat::DBT_DEVICEARRIVAL, plat::DBT_DEVICEREMOVECOMPLETE,
                                                            plat::DBT_DEVICEARRIVAL}));

    const std::vector<char> letters = prompted.WhenAny(std::chrono::seconds(3));
    ASSERT_FALSE(letters.empty());
    char publicLetter = LetterOf(false);
    ASSERT_NE(publicLetter, 0);
    EXPECT_EQ(letters, std::vector<char>{publicLetter});
}

// The system prompts as an unformatted volume is attached: a watcher that looks only after
// the volume was formatted still raises the prompt that came with its arrival.
TEST_F(DeviceChangeTest, PromptFollowsTheVolumeAsItWasAttachedNotAsItIsNow) {
    PromptedLetters prompted;
    ASSERT_TRUE(sim::AddDrive({}).ok());
    ASSERT_TRUE(plat::StartDeviceNotifications());
    ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                    sim::Drive& d = m.drives.at(0);
                    if (!sim::Repartition(d, 8LL << 30, "Public", 2, "Secret", 3)) return false;
                    sim::DetachDrive(d);
                    sim::AttachDrive(m, d);
                    return sim::FormatVolume(d.publicVolume, "Public", 2);
                }).ok());
    PumpUntil(2, std::chrono::seconds(3));
    EXPECT_EQ(m_recorder.events, (std::vector<plat::WPARAM>{plat::DBT_DEVICEREMOVECOMPLETE, plat::DBT_DEVICEARRIVAL}));
    const std::vector<char> letters = prompted.WhenAny(std::chrono::seconds(3));
    ASSERT_FALSE(letters.empty());
    EXPECT_EQ(letters, std::vector<char>{LetterOf(false)});
}

// The prompt is a window: the relay brings the watcher's report to the thread that made
// the relay, where the presenter draws.
TEST_F(DeviceChangeTest, FormatPromptRelayPromptsOnTheThreadThatMadeIt) {
    std::vector<std::pair<char, std::thread::id>> prompts;
    plat::SetFormatPromptPresenter([&](char letter) { prompts.emplace_back(letter, std::this_thread::get_id()); });
    ASSERT_TRUE(sim::AddDrive({}).ok());
    ASSERT_TRUE(plat::StartDeviceNotifications());
    plat::FormatPromptRelay relay;
    ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                    sim::Drive& d = m.drives.at(0);
                    if (!sim::Repartition(d, 8LL << 30, "Public", 2, "Secret", 3)) return false;
                    sim::DetachDrive(d);
                    sim::AttachDrive(m, d);
                    return true;
                }).ok());
    PumpUntilDone([&] { return !prompts.empty(); }, std::chrono::seconds(3));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].first, LetterOf(false));
    EXPECT_EQ(prompts[0].second, std::this_thread::get_id());
}

// A look that finds the drive gone and back again since the last one (a busy watcher,
// or a reset quicker than it) still tells of both.
TEST_F(DeviceChangeTest, ReattachBetweenTwoLooksIsARemovalAndAnArrival) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    ASSERT_TRUE(plat::StartDeviceNotifications());
    ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                    sim::DetachDrive(m.drives.at(0));
                    sim::AttachDrive(m, m.drives.at(0));
                    return true;
                }).ok());
    PumpUntil(2, std::chrono::seconds(3));
    EXPECT_EQ(m_recorder.events, (std::vector<plat::WPARAM>{plat::DBT_DEVICEREMOVECOMPLETE, plat::DBT_DEVICEARRIVAL}));
}

// The process that reset the drive is gone and nothing else reads the state: the watcher
// itself keeps the drive's times, and hears it leave and come back.
TEST_F(DeviceChangeTest, ResetOfAProcessThatEndedIsAnnouncedInItsTime) {
    sim::DriveSpec spec;
    spec.reattachMs = 2000;
    ASSERT_TRUE(sim::AddDrive(spec).ok());
    ASSERT_TRUE(plat::StartDeviceNotifications());
    ASSERT_TRUE(test_support::ResetFromAProcessThatEnds());

    PumpUntil(1, std::chrono::seconds(3));
    EXPECT_EQ(m_recorder.events, std::vector<plat::WPARAM>{plat::DBT_DEVICEREMOVECOMPLETE});
    PumpUntil(2, std::chrono::seconds(3));
    EXPECT_EQ(m_recorder.events, (std::vector<plat::WPARAM>{plat::DBT_DEVICEREMOVECOMPLETE, plat::DBT_DEVICEARRIVAL}));
    // A look may read the drive back before its time is stored; the watcher stores it then.
    auto start = Clock::now();
    while (sim::NextDueChange() && Clock::now() - start < std::chrono::seconds(3)) usleep(2000);
    EXPECT_EQ(sim::NextDueChange(), std::nullopt) << "stored, not only read";
}

// The volumes read ahead, on a machine of many sticks that takes a while to parse, are
// read again when the machine changes meanwhile: the next query and the watcher's
// baseline see the change, and a process may end while the reading is still going on.
TEST_F(DeviceChangeTest, VolumesReadAheadGiveWayToAChangeMadeMeanwhile) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(sim::AddStick(8LL << 30).ok());  // every one lettered
    const plat::DWORD before = plat::GetLogicalDrives();
    ASSERT_TRUE(sim::UnplugStick().ok());
    ASSERT_NE(plat::GetLogicalDrives(), before);
    plat::ReadVolumesAhead();
    ASSERT_TRUE(sim::PlugStick().ok());
    EXPECT_EQ(plat::GetLogicalDrives(), before);
    ASSERT_TRUE(plat::StartDeviceNotifications());
    PumpUntil(1, std::chrono::milliseconds(200));
    EXPECT_TRUE(m_recorder.events.empty()) << "the stick plugged in before the start is in the baseline";

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EXIT(
            {
                plat::ReadVolumesAhead();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << "round " << round;
    }
}

}  // namespace
