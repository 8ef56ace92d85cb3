/*
 * Gives each device test an empty simulated machine, a window that collects messages and a fresh
 * CFingerModuleHandle, and lets the test read back what the module did. Results and finger events
 * arrive as messages that Sink stores; sleeps come through an observer, log entries from the log
 * file and drive state from the simulator's store. A test usually adds a drive, opens it, starts
 * an action and pumps until a result arrives. The worker and the watcher thread both use the
 * module, so TearDown() ends them before deleting it.
 */
#include "unit/device/DeviceFixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "app/texts.h"
#include "device/DeviceMessages.h"
#include "platform/host.h"
#include "platform/time.h"
#include "sim/MachineStore.h"
#include "support/scoped_host.h"
#include "unit/device/MessageDlgDouble.h"

namespace devtest {
namespace {

// One host folder for the whole run; each test starts from an empty machine in it.
class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The host comes first, and the variables are set before the reload, so that the settings
        // and the language chosen after it do not depend on the caller's environment.
        m_host.emplace();
        setenv("TESSALY_LANGID", "0x0409", 1);
        unsetenv("TESSALY_ACP");
        plat::ReloadHostSettings();
        SelectLanguage();
    }
    void TearDown() override { m_host.reset(); }

private:
    std::optional<test_support::ScopedHost> m_host;
};

// A static initialiser registers the environment before the tests run. GoogleTest takes ownership
// of it, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_host = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

// Worked out on every call, since the host folder is set up only when the environment starts.
std::string LogPath() { return plat::HostDir() + "/C/Keystash.log"; }

}  // namespace

plat::LRESULT Sink::HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (message == WM_CMD_RESULT || message == WM_FINGER_EVENT) reported.push_back({message, wParam, lParam});
    // The event is stored before the callback runs, so a callback that reads FingerEvents() finds
    // it there.
    if (message == WM_FINGER_EVENT && onFingerEvent) onFingerEvent(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

void DeviceTest::SetUp() {
    ASSERT_TRUE(sim::ResetHost().ok());
    std::filesystem::remove(LogPath());
    dlgdouble::Reset();
    sink.reported.clear();
    sink.onFingerEvent = nullptr;
    m_sleeps.clear();
    // The observer may be called from the worker thread, hence the lock. It captures this, so
    // TearDown() has to remove it.
    plat::SetSleepObserver([this](uint32_t ms) {
        std::lock_guard<std::mutex> lock(m_sleepLock);
        m_sleeps.push_back(ms);
    });
    plat::CreateParams params;
    params.className = "DeviceTestSink";
    params.native = false;
    window = plat::CreateWindowEx(params, &sink);
    ASSERT_NE(window, nullptr);
    svc = new CFingerModuleHandle;
    internals.emplace(*svc);
}

void DeviceTest::TearDown() {
    // GoogleTest runs TearDown() even when an assertion ended SetUp() early, so svc and window may
    // not have been created.
    if (svc) {
        svc->m_bRunning = 0;
        JoinWorker();
    }
    m_watching = false;
    if (m_watcher.joinable()) m_watcher.join();
    // The internals were built on *svc and go before it.
    internals.reset();
    delete svc;
    svc = nullptr;
    plat::SetSleepObserver({});
    if (window) plat::DestroyWindow(window);
    window = nullptr;
    sim::ResetHost();
}

std::string DeviceTest::AddAndOpen(const sim::DriveSpec& spec) {
    std::string identity;
    EXPECT_TRUE(sim::AddDrive(spec, &identity).ok());
    EXPECT_TRUE(Open());
    return identity;
}

// m_nAccessoryType is read only after FindDevice() has returned 0; type 4 opens through the device
// list, the others through the SDK path. The capacity is dropped.
bool DeviceTest::Open() {
    int64_t capacity = 0;
    if (svc->FindDevice(1) != 0) return false;
    return svc->m_nAccessoryType == 4 ? svc->InitFromDeviceList(window, &capacity)
                                      : svc->InitFromSdkPath(window, &capacity);
}

int DeviceTest::PumpUntilResult(int realTimeoutMs) {
    // Only results stored after this point count. If several arrive, the first new one is
    // returned; INT32_MIN stands for none in time.
    size_t seen = Results().size();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    // The timer wakes GetMessage so the deadline is checked even when nothing arrives.
    plat::SetTimer(window, 1, 500);
    while (Results().size() == seen && std::chrono::steady_clock::now() < deadline) {
        plat::MSG msg;
        if (!plat::GetMessage(&msg)) break;
        plat::DispatchMessage(msg);
    }
    plat::KillTimer(window, 1);
    std::vector<Reported> results = Results();
    if (results.size() == seen) {
        ADD_FAILURE() << "no result within " << realTimeoutMs << " ms";
        return INT32_MIN;
    }
    return static_cast<int>(results[seen].lParam);
}

void DeviceTest::JoinWorker() {
    // Waits are scaled; the bound here is real time, long enough for a loaded machine.
    const auto realSeconds = [](double seconds) {
        // Dividing cancels the scaling: at a scale of 0.01, 30 s becomes 3000000 nominal ms, which
        // pass in 30 real seconds.
        return static_cast<plat::DWORD>(seconds * 1000 / plat::TimeScale());
    };
    if (svc->WaitForWorker(realSeconds(30))) return;
    ADD_FAILURE() << "the worker still runs 30 s after the test's last step; stopping it";
    svc->m_bRunning = 0;
    if (!svc->WaitForWorker(realSeconds(10))) {
        std::fprintf(stderr, "the worker ignores being stopped\n");
        // Going on would let TearDown() delete the module under a running thread.
        std::abort();
    }
}

std::vector<int> DeviceTest::FingerEvents() const {
    std::vector<int> events;
    for (const Reported& r : sink.reported)
        if (r.message == WM_FINGER_EVENT) events.push_back(static_cast<int>(r.wParam));
    return events;
}

std::vector<Reported> DeviceTest::Results() const {
    std::vector<Reported> results;
    for (const Reported& r : sink.reported)
        if (r.message == WM_CMD_RESULT) results.push_back(r);
    return results;
}

std::vector<uint32_t> DeviceTest::Sleeps() {
    std::lock_guard<std::mutex> lock(m_sleepLock);
    return m_sleeps;
}

void DeviceTest::ClearSleeps() {
    std::lock_guard<std::mutex> lock(m_sleepLock);
    m_sleeps.clear();
}

int DeviceTest::CountSleeps(uint32_t nominalMs) {
    int count = 0;
    for (uint32_t ms : Sleeps()) count += ms == nominalMs;
    return count;
}

// A missing log reads as an empty string. Binary mode keeps the carriage returns, which Log()
// strips.
std::string DeviceTest::RawLog() const {
    std::ifstream in(LogPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void DeviceTest::ClearLog() { std::filesystem::remove(LogPath()); }

std::vector<LogEntry> DeviceTest::Log() const {
    // Skips 21 characters and a space, then takes a word, the function, a line number and the
    // message. After that prefix, "INFO Open 42: done" gives INFO, Open and done. Lines of another
    // shape are left out.
    static const std::regex line(R"(^.{21} (\S+) *(\S+) \d+: (.*?)\r?$)");
    std::vector<LogEntry> entries;
    std::istringstream in(RawLog());
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_match(text, m, line)) entries.push_back({m[1], m[2], m[3]});
    }
    return entries;
}

std::vector<std::string> DeviceTest::LogMessages(const std::string& function) const {
    std::vector<std::string> messages;
    for (const LogEntry& e : Log())
        if (e.function == function) messages.push_back(e.message);
    return messages;
}

sim::Machine DeviceTest::MachineState() const {
    sim::Machine machine;
    EXPECT_TRUE(sim::ReadMachine(machine).ok());
    return machine;
}

// An empty identity means the first drive. A drive that is not found gives a default Drive without
// a failure, so a test should check a field that tells them apart.
sim::Drive DeviceTest::DriveState(const std::string& identity) const {
    sim::Machine machine = MachineState();
    if (identity.empty()) return machine.drives.empty() ? sim::Drive{} : machine.drives.front();
    const sim::Drive* drive = machine.FindDrive(identity);
    return drive ? *drive : sim::Drive{};
}

void DeviceTest::Fault(const std::string& function, const std::vector<int64_t>& results) {
    std::vector<sim::FaultAnswer> answers;
    for (int64_t r : results) answers.push_back({false, r, {}});
    Faults(function, answers);
}

void DeviceTest::Faults(const std::string& function, const std::vector<sim::FaultAnswer>& answers) {
    ASSERT_TRUE(sim::QueueFaults(function, answers).ok());
}

// Zero means that all queued answers were used or that none were queued.
size_t DeviceTest::FaultsLeft(const std::string& function) const {
    sim::Machine machine = MachineState();
    auto it = machine.faults.find(function);
    return it == machine.faults.end() ? 0 : it->second.size();
}

// Polls the first drive and sets m_bArrived once each time it is attached after having been seen
// detached; a drive attached from the start does not count. Call it once per test, as assigning to
// a thread that is still joinable ends the program.
void DeviceTest::WatchArrival() {
    m_watching = true;
    m_watcher = std::thread([this] {
        bool wasGone = false;
        while (m_watching) {
            sim::Machine machine;
            if (sim::ReadMachine(machine).ok() && !machine.drives.empty()) {
                const sim::Drive& drive = machine.drives.front();
                if (!drive.attached) wasGone = true;
                if (wasGone && drive.attached) {
                    svc->m_bArrived = 1;
                    wasGone = false;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

// Reads up to 13 little-endian units and stops at a zero: 41 00 42 00 00 00 gives "AB". A unit
// outside ASCII becomes a question mark.
std::string Utf16Name(const std::array<uint8_t, 26>& name) {
    std::string ascii;
    for (size_t i = 0; i + 1 < name.size(); i += 2) {
        char16_t unit = static_cast<char16_t>(name[i] | (name[i + 1] << 8));
        if (unit == 0) break;
        ascii += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return ascii;
}

// The reverse of Utf16Name(): low byte first, cut at 13 units and padded with zeros. A name of 13
// units fills the field and has no terminator.
std::array<uint8_t, 26> NameField(const char16_t* name) {
    std::array<uint8_t, 26> field{};
    for (size_t i = 0; name[i] && i < 13; ++i) {
        field[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
        field[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
    }
    return field;
}

}  // namespace devtest
