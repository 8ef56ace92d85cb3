#pragma once
// A skinned window with one control of each case the server must tell apart, a server
// for the whole suite, and a client thread that drives it while this thread pumps.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/WindowImplBase.h"
#include "ui/automation/AutomationClient.h"

namespace automation_test {

inline constexpr int kWidth = 240;
inline constexpr int kHeight = 320;

class TestWindow : public ui::WindowImplBase {
public:
    explicit TestWindow(std::u16string className = u"AutomationTest");
    ~TestWindow() override;

    plat::HWND Open(plat::HWND owner = nullptr);
    ui::CControlUI* Find(const char16_t* name) { return m_PaintManager.FindControl(name); }

    // Seen on the UI thread.
    std::vector<std::u16string> clicks;  // senders of "click", in order
    std::u16string chars;                // what reached OnChar
    std::function<void(ui::TNotifyUI&)> onNotify;
    bool destroyed = false;
    // Each input message takes this long, so a reply that does not wait for the input
    // to be handled arrives before its effect.
    int inputDelayMs = 0;

protected:
    const char16_t* GetWindowClassName() const override { return m_className.c_str(); }
    ui::CDuiString GetSkinFolder() override { return ui::CDuiString(); }
    ui::CDuiString GetSkinFile() override;
    void Notify(ui::TNotifyUI& msg) override;
    plat::LRESULT OnChar(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) override;
    plat::LRESULT HandleCustomMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam,
                                      bool& bHandled) override;
    void OnFinalMessage(plat::HWND hwnd) override;

private:
    std::u16string m_className;
};

// The server runs for the whole test program, started from the environment as the
// product starts it.
class AutomationTest : public ::testing::Test {
protected:
    static const std::string& SocketPath();

    // Runs body on a client thread connected to the server while this thread handles
    // messages, as the UI thread of the product does.
    static void Drive(const std::function<void(ui::AutomationClient&)>& body);
    // Handles what is waiting for this thread.
    static void Pump();
    // Pump leaves WM_PAINT undone, so only requests can bring a frame up to date.
    static inline bool s_skipPaint = false;

    void SetUp() override { s_skipPaint = false; }
};

// Text of the named control in a "tree" reply, or "<none>".
std::string TextOf(const ui::AutomationReply& tree, const std::string& name);

}  // namespace automation_test
