/*
 * Lets tests operate dialogs without a display: it sets the language and skin, finds controls,
 * injects mouse and key input and runs a message dialog to its end. Showing that dialog blocks the
 * caller, so the driver owns a window whose timer keeps firing meanwhile and carries out one
 * queued step per tick on the open dialog. The first steps therefore have to be queued before Run
 * is called.
 */
#include "DialogDriver.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/texts.h"
#include "dialogs/MessageDlg.h"
#include "platform/host.h"
#include "platform/native_window.h"
#include "platform/time.h"
#include "ui/Fonts.h"
#include "ui/Inspect.h"
#include "ui/PaintManager.h"

namespace dlgtest {
namespace {

// Before SDL starts: no display.
const bool g_headless = [] {
    // Runs during static initialization, ahead of main, and the final 1 replaces a value already
    // present in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return true;
}();

constexpr plat::UINT_PTR kStepTimer = 1;
// Ticks granted to a dialog once no step is left. At 20 ms each, the 41st idle tick gives up after
// roughly 0.8 seconds.
constexpr int kGraceTicks = 40;

void UseSkin() {
    // Static because the toolkit is handed a pointer into these bytes, which must stay valid. An
    // empty string doubles as the mark for not loaded yet, so a failed read is tried again on the
    // next call.
    static std::string archive;
    if (!archive.empty()) return;
    std::ifstream in(TESSALY_SKIN_ARCHIVE_FILE, std::ios::binary);
    archive.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ui::CPaintManagerUI::SetInstance(nullptr);
    ui::InstallFontAliases();
    ui::CPaintManagerUI::SetResourceZip(archive.data(), static_cast<unsigned>(archive.size()));
}

}  // namespace

void UseLanguage(bool chinese) {
    // Before the skin: the toolkit then starts a thread that reads the environment, and a
    // variable added under it moves the environment it is reading.
    setenv("TESSALY_LANGID", chinese ? "0x0804" : "0x0409", 1);
    setenv("TESSALY_ACP", chinese ? "936" : "1252", 1);
    UseSkin();
    plat::ReloadHostSettings();
    SelectLanguage();
}

void Pump() {
    plat::MSG msg;
    // The limit ends the loop even if handling each message keeps posting another.
    for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, true); ++guard) {
        if (!ui::CPaintManagerUI::TranslateMessage(&msg)) plat::DispatchMessage(msg);
    }
}

// Tests the condition before pumping, so one that already holds returns at once. After two seconds
// it gives up with false; the steady clock keeps changes of the system time out of that limit.
bool PumpUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Pump();
        plat::Sleep(5);
    }
    return true;
}

ui::CControlUI* Find(plat::HWND window, const char16_t* name, const char16_t* within) {
    ui::CPaintManagerUI* manager = ui::inspect::ManagerOf(window);
    if (!manager) return nullptr;
    // Brings positions up to date first, so that a click aimed at the returned control's centre
    // hits where it now lies.
    manager->UpdateLayout();
    if (!within) return manager->FindControl(name);
    ui::CControlUI* parent = manager->FindControl(within);
    return parent ? manager->FindSubControlByName(parent, name) : nullptr;
}

bool Shown(plat::HWND window, const char16_t* name) {
    ui::CControlUI* control = Find(window, name);
    return control && ui::inspect::Describe(control).shown;
}

std::u16string TextOf(plat::HWND window, const char16_t* name) {
    ui::CControlUI* control = Find(window, name);
    return control ? control->GetText().str() : u"<none>";
}

std::u16string FocusName(plat::HWND window) {
    ui::CPaintManagerUI* manager = ui::inspect::ManagerOf(window);
    ui::CControlUI* focus = manager ? manager->GetFocus() : nullptr;
    return focus ? focus->GetName().str() : std::u16string();
}

// Moves to the centre before pressing and releasing: edges at 100 and 180 give x = 140. A null
// control is ignored, so callers notice it only by the missing effect.
void Click(plat::HWND window, const ui::CControlUI* control) {
    if (!control) return;
    const plat::RECT& rc = control->GetPos();
    const int x = (rc.left + rc.right) / 2;
    const int y = (rc.top + rc.bottom) / 2;
    plat::InjectMouseMove(window, x, y);
    plat::InjectMouseButton(window, x, y, plat::MouseButton::Left, true);
    plat::InjectMouseButton(window, x, y, plat::MouseButton::Left, false);
}

void PressKey(plat::HWND window, plat::WPARAM vk, uint32_t modifiers) {
    plat::InjectKey(window, vk, true, modifiers);
    plat::InjectKey(window, vk, false, modifiers);
}

plat::RECT ContentRect(plat::HWND window) {
    plat::RECT rc;
    plat::GetWindowRect(window, &rc);
    ui::CPaintManagerUI* manager = ui::inspect::ManagerOf(window);
    // The window includes its shadow. With a margin of 10, a window from 120 to 820 has content
    // from 130 to 810.
    const int m = manager ? manager->GetShadowMargin() : 0;
    return {rc.left + m, rc.top + m, rc.right - m, rc.bottom - m};
}

DialogDriver::DialogDriver() {
    plat::CreateParams params;
    params.className = "DialogTestOwner";
    params.title = u"Owner";
    params.style = plat::WS_POPUP;
    params.x = 120;
    params.y = 80;
    params.width = 700;
    params.height = 500;
    m_owner = plat::CreateWindowEx(params, this);
    plat::ShowWindow(m_owner, plat::SW_SHOW);
    Pump();
}

DialogDriver::~DialogDriver() {
    // A test may have destroyed the owner already.
    if (plat::IsWindow(m_owner)) plat::DestroyWindow(m_owner);
    Pump();
}

void DialogDriver::Start(const char16_t* dialogTitle) {
    m_title = dialogTitle;
    // Idle ticks of an earlier run must not shorten the grace period of this one.
    m_idleTicks = 0;
    plat::SetTimer(m_owner, kStepTimer, 20);
}

int DialogDriver::Run(const char16_t* text, int mode, char* buffer) {
    Start();
    return ShowMessageDlg(m_owner, text, mode, buffer);
}

plat::LRESULT DialogDriver::HandleMessage(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM) {
    if (message != plat::WM_TIMER || wParam != kStepTimer) return 0;
    plat::HWND dialog = plat::FindWindow("MessageDlg", m_title.c_str());
    // Until the dialog exists, steps stay queued and idle ticks are not counted.
    if (!dialog) return 0;
    if (!m_steps.empty()) {
        // Taken off the queue before it runs: a step that pumps messages can bring in the next
        // tick, which must then find the following step and not this one again.
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step(dialog);
    } else if (++m_idleTicks > kGraceTicks) {
        // A dialog that should have closed: end the run with a result no button gives.
        plat::PostMessage(dialog, plat::WM_CLOSE, kLeftOpen, 0);
        // Stops the ticks so that the close request is posted only once.
        plat::KillTimer(hwnd, kStepTimer);
    }
    return 0;
}

}  // namespace dlgtest
