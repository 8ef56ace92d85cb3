#pragma once
// The main window over a simulated drive, in this process: each test adds its drive, opens
// the window (which runs the whole start-up) and drives it by its handlers or by input.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwnd/MainWnd.h"
#include "sim/Devices.h"
#include "sim/Machine.h"
#include "ui/RichEdit.h"

namespace mainwndtest {

class MainWndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds the drive and creates the window as the entry point does.
    CMainWnd* Open(const sim::DriveSpec& spec);
    // Creates the window on whatever the machine holds now.
    CMainWnd* OpenWindow();

    // Handles what waits for this thread, timers included.
    void Pump();
    // Pumps until done() or about five seconds have passed; false on the time-out.
    bool PumpUntil(const std::function<bool()>& done);
    // Pumps for that many nominal milliseconds (scaled like every wait of the client).
    void PumpFor(uint32_t nominalMs);
    // Pumps until the drive command running now has ended and its result was handled.
    bool PumpUntilIdle();

    ui::CControlUI* Control(const char16_t* name) const;
    ui::CRichEditUI* Edit(const char16_t* name) const;
    bool Shown(const char16_t* name) const;  // visible with all its ancestors
    std::u16string FocusName() const;
    sim::Drive DriveState() const;
    // The function field of every line of the client's log that carries this message.
    static std::vector<std::string> LogFunctionsOf(const std::string& message);

    CMainWnd* window = nullptr;
};

// The localised text of a key, for expectations.
std::u16string Text(const char16_t* key);

}  // namespace mainwndtest
