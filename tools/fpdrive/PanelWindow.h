#pragma once
// The drive panel: a small window for a person trying the client. Finger buttons put a
// finger on the first drive's sensor while the mouse holds them down; other buttons pull
// the drive (and the newest stick) out and plug it in, or add a drive to an empty host.
// The status follows the machine state, whoever changes it.

#include <string>
#include <vector>

#include "tools/fpdrive/PanelStatus.h"
#include "ui/WindowImplBase.h"

namespace fpdrive {

class PanelWindow : public ui::WindowImplBase {
public:
    // With endsLoop, closing the panel ends the thread's message loop.
    explicit PanelWindow(bool endsLoop = false) : m_bEndsLoop(endsLoop) {}

    // Nominal period of re-reading the machine state.
    static constexpr unsigned kRefreshMs = 500;

    const char16_t* GetWindowClassName() const override { return u"TessalyDrivePanel"; }
    ui::CDuiString GetSkinFolder() override { return ui::CDuiString(); }
    ui::CDuiString GetSkinFile() override;
    ui::CControlUI* CreateControl(const char16_t* pstrClass) override;
    void InitWindow() override;
    void Notify(ui::TNotifyUI& msg) override;
    plat::LRESULT HandleCustomMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam,
                                      bool& bHandled) override;
    void OnFinalMessage(plat::HWND hwnd) override;

    // Reads the machine and shows it; the timer calls this too.
    void Refresh();

protected:
    void OnClick(ui::TNotifyUI& msg) override;

private:
    // Runs fpdrive words and shows their answer on the message line.
    void Run(const std::vector<std::string>& words);
    void Show(const PanelStatus& status);
    void ShowMessage(const std::string& text, bool error);
    void SetLabel(const char16_t* name, const std::string& utf8);
    void ShowPoorToggle();

    bool m_bEndsLoop = false;
    bool m_bPoor = false;
    bool m_bShown = false;
    std::string m_heldFinger;
    std::string m_heldDrive;
    std::string m_readError;
    PanelStatus m_status;
};

}  // namespace fpdrive
