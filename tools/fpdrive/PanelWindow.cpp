/*
 * Shows the simulated drive's state and turns button presses into drive commands. A timer and each
 * command lead to Refresh, which reads the machine from the store, reduces it to a PanelStatus and
 * redraws only when that differs from m_status. Clicks and holds are interpreted against m_status,
 * the state last shown, and go through Run, which reports the outcome and refreshes. A held finger
 * is remembered with its drive, so that the matching lift can be sent on release or when the
 * window goes away.
 */
#include "tools/fpdrive/PanelWindow.h"

#include <string_view>

#include "platform/utf8.h"
#include "sim/DriveCommands.h"
#include "sim/MachineStore.h"
#include "tools/fpdrive/PanelButton.h"
#include "tools/fpdrive/PanelLayout.h"

namespace fpdrive {
namespace {

constexpr plat::UINT_PTR kRefreshTimer = 1;

constexpr uint32_t kText = 0xFF1F2D3D;
constexpr uint32_t kQuiet = 0xFF6B7A8C;
constexpr uint32_t kError = 0xFFC0392B;
// These four repeat the PanelButton defaults in the layout markup, so a usable finger button looks
// like the other buttons.
constexpr uint32_t kButton = 0xFFFFFFFF;
constexpr uint32_t kButtonHot = 0xFFEAF1FA;
constexpr uint32_t kButtonPushed = 0xFFD3E2F5;
constexpr uint32_t kButtonBorder = 0xFFB9C4D0;
constexpr uint32_t kIdle = 0xFFF8F9FB;
constexpr uint32_t kIdleBorder = 0xFFDCE2E9;
constexpr uint32_t kOnSensor = 0xFF2F6FD0;
constexpr uint32_t kPoorly = 0xFFE08A1E;
constexpr uint32_t kPoorOn = 0xFFFFE7C2;
constexpr uint32_t kPoorOnHot = 0xFFFFDDA6;

constexpr const char16_t* kFingerButtons[] = {u"btn_finger_a", u"btn_finger_b", u"btn_finger_c",
                                              u"btn_finger_d", u"btn_finger_e", u"btn_finger_f"};

// "btn_finger_c" -> "C"; empty for any other control.
std::string FingerOf(const ui::CDuiString& name) {
    // The name must be the prefix plus one letter from a to f: for "btn_finger_c", 'c' - 'a' is 2
    // and 'A' + 2 is 'C'.
    constexpr std::u16string_view prefix = u"btn_finger_";
    const std::u16string& n = name.str();
    if (n.size() != prefix.size() + 1 || n.compare(0, prefix.size(), prefix) != 0) return {};
    const char16_t c = n.back();
    if (c < u'a' || c > u'f') return {};
    return std::string(1, static_cast<char>('A' + (c - u'a')));
}

}  // namespace

// Returns the markup itself rather than a file name.
ui::CDuiString PanelWindow::GetSkinFile() { return ui::CDuiString(PanelLayout()); }

ui::CControlUI* PanelWindow::CreateControl(const char16_t* pstrClass) {
    if (std::u16string_view(pstrClass ? pstrClass : u"") == u"PanelButton") return new PanelButton;
    return nullptr;
}

void PanelWindow::InitWindow() {
    // Fills the labels at once instead of leaving them blank until the first timer tick.
    Refresh();
    plat::SetTimer(m_hWnd, kRefreshTimer, kRefreshMs);
}

plat::LRESULT PanelWindow::HandleCustomMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM, bool& bHandled) {
    bHandled = false;
    if (uMsg == plat::WM_TIMER && wParam == kRefreshTimer) {
        Refresh();
        bHandled = true;
    }
    return 0;
}

void PanelWindow::OnFinalMessage(plat::HWND hwnd) {
    // A finger held when the panel goes would otherwise stay on the sensor.
    if (!m_heldFinger.empty()) sim::RunDriveCommand({"lift", "drive=" + m_heldDrive});
    ui::WindowImplBase::OnFinalMessage(hwnd);
    // Reads a member after the base class has finished, so the window object must outlive this
    // call; in RunPanel it is a local that lives past the message loop.
    if (m_bEndsLoop) plat::PostQuitMessage(0);
}

void PanelWindow::Notify(ui::TNotifyUI& msg) {
    const std::string finger = msg.pSender ? FingerOf(msg.pSender->GetName()) : std::string();
    if (!finger.empty() && msg.sType == u"holddown") {
        m_heldFinger = finger;
        // The drive is fixed at press time. If another drive becomes the first one while the
        // finger is held, the lift still goes to the drive that was touched.
        m_heldDrive = m_status.driveIdentity;
        Run({m_bPoor ? "poor" : "finger", finger, "drive=" + m_heldDrive});
    } else if (!finger.empty() && msg.sType == u"holdup" && finger == m_heldFinger) {
        m_heldFinger.clear();
        Run({"lift", "drive=" + m_heldDrive});
    }
    ui::WindowImplBase::Notify(msg);
}

void PanelWindow::OnClick(ui::TNotifyUI& msg) {
    const ui::CDuiString name = msg.pSender ? msg.pSender->GetName() : ui::CDuiString();
    if (name == u"btn_poor") {
        m_bPoor = !m_bPoor;
        ShowPoorToggle();
    } else if (name == u"btn_drive") {
        // The command follows the state behind the button's current text, so "Pull out drive"
        // sends unplug.
        Run({m_status.driveAttached ? "unplug" : "plug", "drive=" + m_status.driveIdentity});
    } else if (name == u"btn_new_drive") {
        Run({"drive"});
    } else if (name == u"btn_stick") {
        Run({m_status.stickAttached ? "unplug-stick" : "plug-stick", m_status.stickId});
    } else {
        ui::WindowImplBase::OnClick(msg);
    }
}

void PanelWindow::Run(const std::vector<std::string>& words) {
    sim::CommandResult result = sim::RunDriveCommand(words);
    std::string text = result.output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // The message is set before the refresh, so a newly arisen read error replaces the command's
    // output.
    ShowMessage(text, result.exitCode != 0);
    Refresh();
}

void PanelWindow::Refresh() {
    sim::Machine machine;
    sim::StoreResult read = sim::ReadMachine(machine);
    // An unreadable store is shown as a machine without drives, so no values from an earlier read
    // stay on display.
    PanelStatus status = DescribeForPanel(read.ok() ? machine : sim::Machine{});
    if (!read.ok()) status.drive = "machine state unreadable";
    // Only a change of error touches the message line; otherwise each timer tick would wipe the
    // result of the last command.
    if (read.error != m_readError) {
        m_readError = read.error;
        ShowMessage(read.ok() ? std::string() : read.error, true);
    }
    // m_bShown forces the first drawing, even if the status equals the default one m_status starts
    // with.
    if (m_bShown && status == m_status) return;
    m_bShown = true;
    // Must be stored before Show, because ShowPoorToggle reads m_status and not the argument.
    m_status = status;
    Show(status);
}

void PanelWindow::Show(const PanelStatus& s) {
    SetLabel(u"lab_drive", s.drive);
    SetLabel(u"lab_connection", s.connection);
    SetLabel(u"lab_password", s.password);
    SetLabel(u"lab_fails", s.failCount);
    SetLabel(u"lab_private", s.privatePart);
    SetLabel(u"lab_fingerprints", s.fingerprints);
    SetLabel(u"lab_sensor", s.sensor);

    const bool usable = s.hasDrive && s.driveAttached;
    for (const char16_t* name : kFingerButtons) {
        // The cast relies on the layout declaring these names as PanelButton elements.
        auto* button = static_cast<PanelButton*>(m_PaintManager.FindControl(name));
        if (!button) continue;
        // An empty sensor gives an empty sensorFinger, which matches none of the letters A to F,
        // so no button is lit.
        const bool onSensor = usable && FingerOf(ui::CDuiString(name)) == s.sensorFinger;
        const bool poorly = onSensor && s.sensorPoor;
        const uint32_t lit = poorly ? kPoorly : kOnSensor;
        button->SetEnabled(usable);
        // The same colour for every state keeps the button lit while the mouse is over it or
        // holding it down.
        if (onSensor) button->SetFill(lit, lit, lit, lit);
        else if (usable) button->SetFill(kButton, kButtonHot, kButtonPushed, kButtonBorder);
        else button->SetFill(kIdle, kIdle, kIdle, kIdleBorder);
        button->SetTextColor(onSensor ? 0xFFFFFFFF : kText);
    }
    ShowPoorToggle();

    if (auto* drive = m_PaintManager.FindControl(u"btn_drive")) {
        drive->SetVisible(s.hasDrive);
        drive->SetText(s.driveAttached ? u"Pull out drive" : u"Plug in drive");
    }
    // Visible exactly when btn_drive is hidden, so one of the two is on offer at a time.
    if (auto* add = m_PaintManager.FindControl(u"btn_new_drive")) add->SetVisible(!s.hasDrive);
    if (auto* stick = m_PaintManager.FindControl(u"btn_stick")) {
        stick->SetVisible(s.hasStick);
        stick->SetText(s.stickAttached ? u"Pull out stick" : u"Plug in stick");
    }
}

void PanelWindow::ShowMessage(const std::string& text, bool error) {
    auto* label = static_cast<ui::CLabelUI*>(m_PaintManager.FindControl(u"lab_message"));
    if (!label) return;
    label->SetText(plat::FromUtf8Replacing(text).c_str());
    label->SetTextColor(error ? kError : kQuiet);
}

void PanelWindow::SetLabel(const char16_t* name, const std::string& utf8) {
    if (auto* label = m_PaintManager.FindControl(name)) label->SetText(plat::FromUtf8Replacing(utf8).c_str());
}

void PanelWindow::ShowPoorToggle() {
    auto* poor = static_cast<PanelButton*>(m_PaintManager.FindControl(u"btn_poor"));
    if (!poor) return;
    // m_bPoor is kept while no drive is usable; the button is only greyed, and the choice applies
    // again once a drive is plugged in.
    const bool usable = m_status.hasDrive && m_status.driveAttached;
    poor->SetEnabled(usable);
    poor->SetText(m_bPoor ? u"Poor placement: on" : u"Poor placement: off");
    if (!usable) poor->SetFill(kIdle, kIdle, kIdle, kIdleBorder);
    else if (m_bPoor) poor->SetFill(kPoorOn, kPoorOnHot, kPoorOnHot, kPoorly);
    else poor->SetFill(kButton, kButtonHot, kButtonPushed, kButtonBorder);
}

}  // namespace fpdrive
