/*
 * Takes a new user through the first steps of registration: password, name, then fingerprint.
 * OnSetPasswdBtnCommand starts creating the password and opens the name page without waiting for
 * the result, which OnCmdResult ignores. OnSetNameBtnCommand refuses a name already in use, then
 * opens the fingerprint page and starts adding the finger under that name.
 */
#include <string>

#include "app/conversions.h"
#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "mainwnd/MainWnd.h"
#include "platform/secure_zero.h"

void CMainWnd::OnSetPasswdBtnCommand() {
    LOG_LINE("OnSetPasswdBtnCommand Begin..");
    ui::CControlUI* first = Find(u"edit_1_setpasswd");
    ui::CControlUI* second = Find(u"edit_2_setpasswd");
    ui::CControlUI* button = Find(u"btn_setpasswd");
    if (!first || !second || !button) return;
    // Disabled at once against a second click. A refusal enables it again; after success it stays
    // disabled, as the page has been left.
    button->SetEnabled(false);
    ui::CDuiString password1 = first->GetText();
    ui::CDuiString password2 = second->GetText();
    std::string ansi;
    // Clears the passwords on refusal as well as on success, and is declared last so that the
    // strings outlive it.
    plat::SecureZeroOnExit wipe([&] {
        password1.SecureEmpty();
        password2.SecureEmpty();
        plat::SecureZeroString(ansi);  // also what a move leaves of a short one
    });

    auto refuse = [&](ui::CControlUI* field, const char16_t* key, int mode) {
        field->SetFocus();
        ShowMessageDlg(m_hWnd, LoadLocalText(key).c_str(), mode, nullptr);
        button->SetEnabled(true);
    };
    // The order of the tests decides which field gets the focus: an empty first entry is reported
    // before an empty second one, and the length is tested once both agree.
    if (password1.IsEmpty()) return refuse(first, u"MessageBoxPasswordNull", MSGDLG_QUESTION);
    if (password2.IsEmpty()) return refuse(second, u"MessageBoxSecondPasswordNull", MSGDLG_QUESTION);
    if (!(password1 == password2)) return refuse(second, u"MessageBoxPasswordNotSame", MSGDLG_QUESTION);
    ansi = WideToAnsi(password1.str());
    if (ansi.size() > MAX_PASSWORD_BYTES) return refuse(first, u"MessageBoxPasswordLimited", MSGDLG_NOTICE);

    FinishRunningCommand();
    m_FingerModuleHandle.CreateAdminPwdCmd(std::move(ansi), REQ_CREATE_PASSWORD);
    ShowPage(m_pSetName);
    if (ui::CControlUI* name = Find(u"edit_setname")) {
        name->SetText(LoadLocalText(u"TextAdmin").c_str());
        name->SetFocus();
    }
}

void CMainWnd::OnSetNameBtnCommand() {
    LOG_LINE("OnSetNameBtnCommand Begin..");
    ui::CControlUI* edit = Find(u"edit_setname");
    ui::CControlUI* button = Find(u"btn_setname");
    if (!edit || !button) return;
    button->SetEnabled(false);
    ui::CDuiString name = edit->GetText();
    if (name.IsEmpty()) {
        edit->SetFocus();
        button->SetEnabled(true);
        return;
    }
    // Read afresh, so the comparison covers the users on record now.
    m_FingerModuleHandle.GetUserList(m_vecUsers);
    for (const _FingerPrint* record : m_vecUsers) {
        // Compared as decoded text, because the record holds narrow bytes that may lack a
        // terminator.
        if (RecordName(record) == name.str()) {
            ShowNotice(u"MessageBoxNameAlreadyExist");
            button->SetEnabled(true);
            return;
        }
    }
    ShowPage(m_pSetZhiwen);
    FinishRunningCommand();
    m_FingerModuleHandle.AddFingerCmd(WideToAnsi(name.str()), REQ_ADD_FINGER);
    // Each way out after the button was disabled enables it again, so the name page is usable when
    // shown next.
    button->SetEnabled(true);
}
