/*
 * Checks the typed password and limits wrong attempts. OnCheckPwdBtnCommand tests the entry and
 * starts the verification; its result arrives in OnVerifyPasswordResult, which updates
 * m_nFailCount, calls StoreFailCount and, on failure, ReportPasswordFailure. At the limit
 * SetPasswordInputEnabled locks the field, and a matching fingerprint opens it again.
 */
#include <string>

#include "app/conversions.h"
#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "mainwnd/MainWnd.h"
#include "platform/secure_zero.h"
#include "ui/RichEdit.h"

namespace {

constexpr unsigned kPlainErrorMaxCount = 10;
constexpr unsigned kAllowedFailures = 16;

}  // namespace

void CMainWnd::OnCheckPwdBtnCommand() {
    LOG_LINE("OnCheckPwdBtnCommand Begin..");
    ui::CControlUI* edit = Find(u"edit_checkpasswd");
    if (!edit) return;
    ui::CDuiString password = edit->GetText();
    std::string ansi;
    // Runs on each way out, early returns included, and must come after the strings it clears so
    // that they still exist.
    plat::SecureZeroOnExit wipe([&] {
        password.SecureEmpty();
        plat::SecureZeroString(ansi);  // also what a move leaves of a short one
    });
    if (password.IsEmpty()) {
        edit->SetFocus();
        return;
    }
    ansi = WideToAnsi(password.str());
    if (ansi.size() > MAX_PASSWORD_BYTES) {
        edit->SetFocus();
        ShowNotice(u"MessageBoxPasswordLimited");
        return;
    }
    // Reached after the entry has passed its tests, so an empty or overlong password leaves a
    // running fingerprint check alone.
    FinishRunningCommand();
    m_FingerModuleHandle.VerifyAdminPwdCmd(std::move(ansi), REQ_VERIFY_PASSWORD);
}

void CMainWnd::StoreFailCount() {
    // Hands over the count as it stands, so m_nFailCount has to be changed before the call.
    vsModifyNumber(m_FingerModuleHandle.m_pDriveSymbol, m_FingerModuleHandle.m_nFailCount);
}

void CMainWnd::ReportPasswordFailure() {
    unsigned count = m_FingerModuleHandle.m_nFailCount;
    // Failures 1 to 10 get the plain message. From 11 the attempts left are shown, 16 - 11 = 5,
    // down to 1 at failure 15; failure 16 locks the input.
    if (count <= kPlainErrorMaxCount) {
        ShowNotice(u"MessageBoxCheckPasswordError");
    } else if (count < kAllowedFailures) {
        ui::CDuiString text;
        // The branch condition keeps count below 16, so the unsigned subtraction can't wrap.
        text.Format(u"%s:%d %s", LoadLocalText(u"TipsInputTimes").c_str(), static_cast<int>(kAllowedFailures - count),
                    LoadLocalText(u"TipsInput").c_str());
        ShowMessageDlg(m_hWnd, text.GetData(), MSGDLG_NOTICE, nullptr);
    } else {
        ShowNotice(u"TipsDisabled");
        SetPasswordInputEnabled(false);
    }
    Focus(u"edit_checkpasswd");
}

void CMainWnd::SetPasswordInputEnabled(bool enable) {
    if (ui::CControlUI* edit = Find(u"edit_checkpasswd")) {
        edit->SetEnabled(enable);
        // The locked field shows its notice as readable text, not as bullets.
        if (auto* field = static_cast<ui::CRichEditUI*>(edit->GetInterface(u"RichEdit")))
            field->SetPasswordMode(enable);
        if (enable) {
            edit->SetToolTip(u"");
        } else {
            std::u16string tip = LoadLocalText(u"TipsMaxErrorTimes");
            edit->SetText(tip.c_str());
            edit->SetToolTip(tip.c_str());
        }
    }
    if (ui::CControlUI* button = Find(u"btn_checkpasswd")) button->SetEnabled(enable);
}
