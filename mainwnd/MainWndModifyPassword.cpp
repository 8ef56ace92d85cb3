/*
 * Runs the page where a forgotten password is replaced after a fingerprint check. OnLostPasswd
 * opens the page with its change button locked and starts the check; WM_FINGER_UNLOCK_DONE unlocks
 * the button through SetChangeButtonState. OnModifyPasswd then tests the two entries and starts
 * the change, whose result ends the client. OnModifyPasswdReturn leaves the page instead, stopping
 * the check and putting the controls back.
 */
#include <string>

#include "app/conversions.h"
#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "mainwnd/MainWnd.h"
#include "platform/secure_zero.h"
#include "platform/time.h"

namespace {

constexpr uint32_t kAfterChangeStartMs = 1000;

}  // namespace

void CMainWnd::OnLostPasswd() {
    LOG_LINE("OnLostPasswd Begin..");
    // Shown before the wait below, which answers messages: a late WM_FINGER_LOGIN_RETRY is dropped
    // only while IsChangePageShown is true.
    ShowPage(m_pModifyPasswd);
    Focus(u"edit_1_modifypasswd");
    SetChangeButtonState(false);
    FinishRunningCommand();
    m_FingerModuleHandle.CheckFingerCmd(REQ_FINGER_RECOVERY);
    LOG_LINE("OnLostPasswd end");
}

void CMainWnd::SetChangeButtonState(bool enable) {
    ui::CControlUI* button = Find(u"btn_modifypasswd");
    if (!button) return;
    button->SetEnabled(enable);
    button->SetText(LoadLocalText(enable ? u"TextChangePW" : u"SetTextFirstVerifyFingerPrint").c_str());
}

void CMainWnd::OnModifyPasswd() {
    LOG_LINE("OnModifyPasswd Begin..");
    ui::CControlUI* first = Find(u"edit_1_modifypasswd");
    ui::CControlUI* second = Find(u"edit_2_modifypasswd");
    if (!first || !second) return;
    ui::CDuiString password1 = first->GetText();
    ui::CDuiString password2 = second->GetText();
    std::string ansi;
    // Declared after the three strings, since locals are destroyed in reverse order and the wipe
    // must run while they exist. It covers the early returns too.
    plat::SecureZeroOnExit wipe([&] {
        password1.SecureEmpty();
        password2.SecureEmpty();
        plat::SecureZeroString(ansi);  // also what a move leaves of a short one
    });
    if (password1.IsEmpty()) {
        first->SetFocus();
        return;
    }
    if (password2.IsEmpty()) {
        second->SetFocus();
        return;
    }
    if (!(password1 == password2)) {
        LOG_LINE("strPasswd1 != strPasswd2");
        second->SetFocus();
        ShowMessageDlg(m_hWnd, LoadLocalText(u"MessageBoxPasswordNotSame").c_str(), MSGDLG_QUESTION, nullptr);
        LOG_LINE("OnModifyPasswd end");
        return;
    }
    ansi = WideToAnsi(password1.str());
    // The limit counts converted bytes, not characters: nine characters of two bytes make 18.
    if (ansi.size() > MAX_PASSWORD_BYTES) {
        LOG_LINE("sPasswd.size() > 16");
        first->SetFocus();
        ShowNotice(u"MessageBoxPasswordLimited");
        LOG_LINE("OnModifyPasswd end");
        return;
    }
    // Neither button is enabled again here, because OnModifyPasswordResult ends the process on
    // success and on failure.
    if (ui::CControlUI* button = Find(u"btn_modifypasswd")) button->SetEnabled(false);
    if (ui::CControlUI* back = Find(u"btn_modifypasswd_return")) back->SetEnabled(false);
    FinishRunningCommand();
    m_FingerModuleHandle.ModifyAdminPwdCmd(REQ_MODIFY_PASSWORD, std::move(ansi));
    // Blocks the window's thread for a second, so the result message is handled after this method
    // has returned.
    plat::Sleep(kAfterChangeStartMs);
    LOG_LINE("OnModifyPasswd end");
}

void CMainWnd::OnModifyPasswdReturn() {
    LOG_LINE("OnModifyPasswdReturn Begin..");
    if (ui::CControlUI* button = Find(u"btn_modifypasswd")) {
        button->SetEnabled(true);
        button->SetText(LoadLocalText(u"SetTextConfirmAndVerify").c_str());
    }
    if (ui::CControlUI* first = Find(u"edit_1_modifypasswd")) first->SetText(u"");
    if (ui::CControlUI* second = Find(u"edit_2_modifypasswd")) second->SetText(u"");
    if (ui::CControlUI* login = Find(u"lab_checkzhiwen")) login->SetBkImage(u"check_nor.png");
    if (ui::CControlUI* change = Find(u"lab_checkzhiwen_")) change->SetBkImage(u"check_nor.png");
    if (ui::CControlUI* text = Find(u"lab_checkzhiwentext"))
        text->SetText(LoadLocalText(u"SetTextPushToCheck").c_str());
    // Asks the check to stop but doesn't wait for it. A cancelled result is ignored by
    // OnFingerCheckResult, and a late unlock retry is dropped once the change page is hidden.
    m_FingerModuleHandle.StopRunningCommand();
    ShowPage(m_pCheckPasswd);
    Focus(u"edit_checkpasswd");
}
