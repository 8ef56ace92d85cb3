/*
 * Runs one automation server for the whole test program and gives the tests a window and a
 * two-thread harness to exercise it. The global environment makes a fresh socket path, passes it
 * on through TESSALY_AUTOMATION and stops the server after the last test. A test opens a
 * TestWindow on its own thread, then Drive runs the requests on a second thread while the first
 * keeps handling messages, and the window's overrides record what arrived. The socket path is set
 * before the first test starts and is just read after that.
 */
#include "automation_fixture.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/window.h"
#include "ui/PaintManager.h"
#include "ui/automation/AutomationServer.h"

namespace automation_test {

namespace {

// btn_far floats below the window's bottom edge; box_hidden and box_off hide and
// disable their child through the parent only. list_long shows two of its four rows until
// scrolled; btn_clipped floats half out of box_clip.
constexpr char16_t kLayout[] =
    uR"(<Window size="240,320">
  <VerticalLayout name="root" bkcolor="#FFFFFFFF">
    <Label name="lab_status" height="20" text="idle"/>
    <Button name="btn_ok" height="24" text="OK" tooltip="Confirm" userdata="7"/>
    <Button name="btn_off" height="24" text="Off" enabled="false"/>
    <Button name="btn_hidden" height="24" text="Hidden" visible="false"/>
    <VerticalLayout name="box_hidden" height="24" visible="false">
      <Button name="btn_inner" text="Inner"/>
    </VerticalLayout>
    <VerticalLayout name="box_off" height="24" enabled="false">
      <Button name="btn_in_off" text="In"/>
    </VerticalLayout>
    <RichEdit name="edit_name" height="24" tipvalue="Your name"/>
    <RichEdit name="edit_pwd" height="24" password="true"/>
    <Slider name="slider" height="16" min="1" max="99" value="10" thumbsize="10,16"/>
    <List name="list" height="50" header="hidden">
      <ListContainerElement name="row" height="20"><Label name="lab_row" text="one"/></ListContainerElement>
      <ListContainerElement name="row" height="20"><Label name="lab_row" text="two"/></ListContainerElement>
    </List>
    <Control name="block_red" height="30" bkcolor="#FFFF0000"/>
    <List name="list_long" height="40" header="hidden" vscrollbar="true">
      <ListContainerElement height="20"><Button name="btn_row" text="r0"/></ListContainerElement>
      <ListContainerElement height="20"><Button name="btn_row" text="r1"/></ListContainerElement>
      <ListContainerElement height="20"><Button name="btn_row" text="r2"/></ListContainerElement>
      <ListContainerElement height="20"><Button name="btn_row" text="r3"/></ListContainerElement>
    </List>
    <VerticalLayout name="box_clip" height="20">
      <Button name="btn_clipped" float="true" pos="0,14,60,40" text="Clipped"/>
    </VerticalLayout>
    <Button name="btn_far" float="true" pos="10,400,60,430" text="Far"/>
  </VerticalLayout>
</Window>)";

std::string g_directory;
std::string g_socket;

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        char pattern[] = "/tmp/tessaly-automation-XXXXXX";
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array; afterwards it holds the real directory.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        g_directory = pattern;
        g_socket = g_directory + "/ui.sock";
        // The variable has to be in place before the call below, which takes no path argument. The
        // final 1 overrides a value inherited from the shell.
        setenv("TESSALY_AUTOMATION", g_socket.c_str(), 1);
        ASSERT_TRUE(ui::StartAutomationFromEnvironment());
    }
    void TearDown() override {
        // The server stops first, while the directory that holds its socket still exists.
        ui::AutomationServer::Instance().Stop();
        std::filesystem::remove_all(g_directory);
    }
};

// googletest takes ownership of the environment and deletes it, so nothing here does. Registering
// it from a namespace-scope initialiser gets it in place before the tests are run.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

TestWindow::TestWindow(std::u16string className) : m_className(std::move(className)) {}

TestWindow::~TestWindow() = default;

// Returns null when creation fails, so tests check the result before driving the window. The
// position 20,30 is also what the window listing test expects.
plat::HWND TestWindow::Open(plat::HWND owner) {
    plat::HWND hwnd = Create(owner, u"Automation test", plat::WS_POPUP, 0, 20, 30, kWidth, kHeight);
    if (hwnd) {
        ShowWindow(true, true);
    }
    return hwnd;
}

ui::CDuiString TestWindow::GetSkinFile() { return ui::CDuiString(kLayout); }

void TestWindow::Notify(ui::TNotifyUI& msg) {
    // The click is recorded before onNotify runs, so it is already in the list while that hook
    // blocks, for example inside a modal loop.
    if (msg.sType == u"click" && msg.pSender) {
        clicks.push_back(msg.pSender->GetName().str());
    }
    if (onNotify) {
        onNotify(msg);
    }
    ui::WindowImplBase::Notify(msg);
}

plat::LRESULT TestWindow::OnChar(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) {
    chars += static_cast<char16_t>(wParam);
    return ui::WindowImplBase::OnChar(uMsg, wParam, lParam, bHandled);
}

plat::LRESULT TestWindow::HandleCustomMessage(plat::UINT uMsg, plat::WPARAM, plat::LPARAM, bool& bHandled) {
    // The range test relies on the numeric order of the message constants. The sleep holds up the
    // UI thread itself, and bHandled stays false so that the message still gets its normal
    // handling.
    if (inputDelayMs > 0 && uMsg >= plat::WM_KEYDOWN && uMsg <= plat::WM_MOUSELEAVE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(inputDelayMs));
    }
    bHandled = false;
    return 0;
}

void TestWindow::OnFinalMessage(plat::HWND hwnd) {
    ui::WindowImplBase::OnFinalMessage(hwnd);
    destroyed = true;
}

const std::string& AutomationTest::SocketPath() { return g_socket; }

void AutomationTest::Pump() {
    plat::MSG msg;
    while (plat::PeekMessage(&msg, true)) {
        if (msg.message == plat::WM_PAINT && s_skipPaint) {
            continue;
        }
        // A message that TranslateMessage reports as consumed must not be dispatched as well, or
        // it would be handled twice.
        if (!ui::CPaintManagerUI::TranslateMessage(&msg)) {
            plat::DispatchMessage(msg);
        }
    }
}

// body runs off the main thread, so a failing ASSERT in it returns from body alone: the test
// carries on after Drive and its later checks still run.
void AutomationTest::Drive(const std::function<void(ui::AutomationClient&)>& body) {
    std::atomic<bool> done{false};
    std::thread client([&] {
        ui::AutomationClient connection;
        if (connection.Connect(g_socket, std::chrono::seconds(2))) {
            body(connection);
        } else {
            ADD_FAILURE() << "cannot connect to " << g_socket;
        }
        done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < limit) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client.join();
    // Handles what was posted between the last turn of the loop and the end of the client, so the
    // caller's checks see those effects too.
    Pump();
}

// A control that exists without a "text" entry gives an empty string, which keeps it apart from a
// control that was not found.
std::string TextOf(const ui::AutomationReply& tree, const std::string& name) {
    const nlohmann::json* node = ui::AutomationClient::FindControl(tree.body, name);
    return node ? node->value("text", std::string()) : std::string("<none>");
}

}  // namespace automation_test
