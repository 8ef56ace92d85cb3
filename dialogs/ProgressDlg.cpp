/*
 * Opens the progress window and later turns it into a result window. ShowProgressDlg returns the
 * handle without waiting for an answer; a WM_PROGRESS_UPDATE sent to that handle then sets the bar
 * to 10, reveals and focuses the OK button, and puts the sent text in place of the message.
 */
#include "dialogs/MessageDlg.h"

#include "ui/Progress.h"

plat::LRESULT CMessageDlg::HandleCustomMessage(plat::UINT uMsg, plat::WPARAM, plat::LPARAM lParam, bool& bHandled) {
    if (uMsg == WM_PROGRESS_UPDATE) {
        if (ui::CControlUI* slider = m_PaintManager.FindControl(u"slider_operator_size")) {
            if (auto* bar = static_cast<ui::CSliderUI*>(slider->GetInterface(u"Slider"))) bar->SetValue(10);
        }
        if (ui::CControlUI* ok = m_PaintManager.FindControl(u"process_confirm_btn")) {
            ok->SetVisible(true);
            ok->SetFocus();
        }
        // The sender waits for this call, so its text is copied before it goes.
        ui::CDuiString text(lParam ? reinterpret_cast<const char16_t*>(lParam) : u"");
        if (ui::CControlUI* title = m_PaintManager.FindControl(u"message_process_title")) title->SetText(text);
        if (m_pProcessVer) m_pProcessVer->SetBkColor(0xFFDDDDDD);
    }
    // Stays false for WM_PROGRESS_UPDATE too, so no message is reported as handled here.
    bHandled = false;
    return 0;
}

plat::HWND ShowProgressDlg(plat::HWND owner, const char16_t* text) {
    auto* dialog = new CMessageDlg(text, MSGDLG_PROGRESS);
    plat::HWND hwnd =
        dialog->Create(owner, u"MessageDlg_P", plat::WS_POPUP | plat::WS_CLIPCHILDREN, plat::WS_EX_TOOLWINDOW);
    if (!hwnd) return nullptr;
    dialog->CenterWindow();
    dialog->ShowWindow(true, true);
    return hwnd;
}
