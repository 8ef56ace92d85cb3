/*
 * Gives the main window tests a simulated machine, a real CMainWnd and a message loop they drive
 * by hand. A global environment prepares the host folder, language and skin once per run, while
 * SetUp and TearDown reset the machine and the dialog script and destroy the window around each
 * test. A test opens the window over a drive, triggers something, then pumps until the effect
 * appears, since results arrive as messages. The remaining methods look up controls, the drive's
 * state and log lines.
 */
#include "unit/mainwnd/MainWndFixture.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "app/texts.h"
#include "platform/host.h"
#include "platform/resource.h"
#include "platform/window.h"
#include "sim/MachineStore.h"
#include "support/scoped_host.h"
#include "ui/Fonts.h"
#include "ui/PaintManager.h"
#include "ui/SystemDialogs.h"
#include "unit/mainwnd/DialogScript.h"

namespace mainwndtest {
namespace {

constexpr uint32_t kMainWindowStyle = 0x96C80000;

// One host folder and the toolkit with the product's skin for the whole run.
class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_host.emplace();
        setenv("TESSALY_LANGID", "0x0409", 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The variables are settled before the host settings are reloaded and the language is
        // chosen, so values from the caller's shell do not change what the tests compare.
        unsetenv("TESSALY_ACP");
        unsetenv("TESSALY_AUTOMATION");
        plat::ReloadHostSettings();
        SelectLanguage();
        ui::CPaintManagerUI::SetInstance(plat::GetModuleHandle(nullptr));
        ui::InstallFontAliases();
        ui::InstallMessageBoxPresenter();
        plat::HINSTANCE module = ui::CPaintManagerUI::GetResourceDll();
        plat::HRSRC skin = plat::FindResource(module, plat::MAKEINTRESOURCE(114), "ZIPRES");
        ASSERT_NE(skin, nullptr);
        ui::CPaintManagerUI::SetResourceZip(plat::LockResource(plat::LoadResource(module, skin)),
                                            plat::SizeofResource(module, skin));
    }
    void TearDown() override {
        // The toolkit is shut down while the host folder still exists.
        ui::CPaintManagerUI::Term();
        m_host.reset();
    }

private:
    std::optional<test_support::ScopedHost> m_host;
};

// Registration happens during static initialisation, before the tests run, and gtest takes
// ownership of the object. The variable exists only to make the call.
[[maybe_unused]] ::testing::Environment* const g_client = ::testing::AddGlobalTestEnvironment(new ClientEnvironment);

}  // namespace

std::u16string Text(const char16_t* key) { return LoadLocalText(key); }

void MainWndTest::SetUp() {
    ASSERT_TRUE(sim::ResetHost().ok());
    dialogscript::Reset();
}

void MainWndTest::TearDown() {
    if (window) {
        plat::HWND hwnd = window->GetHWND();
        // The window deletes itself; a quit message it leaves is taken by the pump.
        if (plat::IsWindow(hwnd)) plat::DestroyWindow(hwnd);
        window = nullptr;
    }
    // Messages still queued after the destruction are used up here, so they do not reach the next
    // test.
    Pump();
}

CMainWnd* MainWndTest::Open(const sim::DriveSpec& spec) {
    // An ASSERT cannot be used in a function that returns a value. The drive is added first, so
    // the window finds it when it starts.
    EXPECT_TRUE(sim::AddDrive(spec).ok());
    return OpenWindow();
}

CMainWnd* MainWndTest::OpenWindow() {
    window = new CMainWnd();
    // On failure the caller gets null, and window is null too, so TearDown skips it.
    if (!window->Create(nullptr, u"Tessaly", kMainWindowStyle, 0, 0, 0, 900, 600)) {
        delete window;
        window = nullptr;
    }
    return window;
}

void MainWndTest::Pump() {
    plat::MSG msg;
    // The cap of 10000 messages ends the loop even if handlers keep posting new ones.
    for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, true); ++guard) {
        if (msg.message == plat::WM_QUIT) continue;
        // The toolkit sees each message first, and only what it does not take is dispatched.
        if (!ui::CPaintManagerUI::TranslateMessage(&msg)) plat::DispatchMessage(msg);
    }
}

// The condition is tested before the first pump and once more after the last, so a state reached
// in the final round still counts. The five seconds are real time and do not follow TimeScale.
bool MainWndTest::PumpUntil(const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void MainWndTest::PumpFor(uint32_t nominalMs) {
    auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(nominalMs * plat::TimeScale());
    do {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
}

bool MainWndTest::PumpUntilIdle() {
    // The worker is polled with a zero wait, so messages keep being handled while it runs. A
    // window must be open.
    bool ended = PumpUntil([&] { return window->m_FingerModuleHandle.WaitForWorker(0); });
    // The result was posted before the worker ended.
    Pump();
    return ended;
}

ui::CControlUI* MainWndTest::Control(const char16_t* name) const { return window->GetPaintManager().FindControl(name); }

ui::CRichEditUI* MainWndTest::Edit(const char16_t* name) const {
    ui::CControlUI* control = Control(name);
    return control ? static_cast<ui::CRichEditUI*>(control->GetInterface(u"RichEdit")) : nullptr;
}

bool MainWndTest::Shown(const char16_t* name) const {
    ui::CControlUI* control = Control(name);
    return control && control->IsVisible();
}

std::u16string MainWndTest::FocusName() const {
    ui::CControlUI* focus = window->GetPaintManager().GetFocus();
    return focus ? focus->GetName().str() : std::u16string();
}

sim::Drive MainWndTest::DriveState() const {
    sim::Machine machine;
    EXPECT_TRUE(sim::ReadMachine(machine).ok());
    const sim::Drive* drive = machine.FindDrive({});
    // A copy is returned because the machine is local. Without a drive the result is a default
    // one, so a test sees empty fields instead of a null pointer.
    return drive ? *drive : sim::Drive{};
}

std::vector<std::string> MainWndTest::LogFunctionsOf(const std::string& message) {
    // A line is 21 characters, a space, one word, the function, a number with a colon, then the
    // message. With "INFO Open 42: ready" after the first 21 characters and the space, the
    // function is "Open" and the message "ready". A trailing carriage return stays out of the
    // message.
    static const std::regex line(R"(^.{21} \S+ *(\S+) \d+: (.*?)\r?$)");
    std::ifstream log(plat::HostDir() + "/C/Keystash.log", std::ios::binary);
    std::vector<std::string> functions;
    std::string text;
    std::smatch m;
    while (std::getline(log, text))
        if (std::regex_match(text, m, line) && m[2] == message) functions.push_back(m[1]);
    return functions;
}

}  // namespace mainwndtest
