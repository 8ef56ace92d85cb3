#pragma once
// A simulated machine per test, the service under test, a message-only window that
// records what the service reports, the nominal sleeps it asked for and its log lines.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/FingerModuleHandle.h"
#include "platform/window.h"
#include "sim/Devices.h"
#include "sim/Machine.h"
#include "unit/device/ServiceInternals.h"

namespace devtest {

struct Reported {
    plat::UINT message = 0;
    plat::WPARAM wParam = 0;
    plat::LPARAM lParam = 0;
};

struct LogEntry {
    std::string file;
    std::string function;
    std::string message;
};

class Sink : public plat::WindowProcedure {
public:
    plat::LRESULT HandleMessage(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override;
    std::vector<Reported> reported;
    // Runs on the window's thread for every finger event, after it was recorded.
    std::function<void(int event, int value)> onFingerEvent;
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a drive and opens it the way start-up does.
    std::string AddAndOpen(const sim::DriveSpec& spec);
    bool Open();

    // Pumps the test thread's queue until a WM_CMD_RESULT arrives; its status.
    int PumpUntilResult(int realTimeoutMs = 20000);
    // The worker thread has ended, so the service may be destroyed or reused freely.
    void JoinWorker();

    std::vector<int> FingerEvents() const;
    std::vector<Reported> Results() const;
    // Nominal sleeps of every thread since SetUp or ClearSleeps.
    std::vector<uint32_t> Sleeps();
    void ClearSleeps();
    int CountSleeps(uint32_t nominalMs);
    std::vector<LogEntry> Log() const;
    std::vector<std::string> LogMessages(const std::string& function) const;
    std::string RawLog() const;
    void ClearLog();

    sim::Drive DriveState(const std::string& identity = {}) const;
    sim::Machine MachineState() const;
    void Fault(const std::string& function, const std::vector<int64_t>& results);
    void Faults(const std::string& function, const std::vector<sim::FaultAnswer>& answers);
    size_t FaultsLeft(const std::string& function) const;

    // Sets m_bArrived once the drive is attached again after its USB reset.
    void WatchArrival();

    Sink sink;
    plat::HWND window = nullptr;
    CFingerModuleHandle* svc = nullptr;
    std::optional<FingerModuleHandleInternals> internals;  // of svc

private:
    std::mutex m_sleepLock;
    std::vector<uint32_t> m_sleeps;
    std::atomic<bool> m_watching{false};
    std::thread m_watcher;
};

std::string Utf16Name(const std::array<uint8_t, 26>& name);
std::array<uint8_t, 26> NameField(const char16_t* name);

}  // namespace devtest
