/*
 * Receives the outcome of device commands, delivered by WM_CMD_RESULT as a request code and a
 * status, and decides what the window does next. OnCmdResult passes the status to the method for
 * that request, where 0 means success. Password and fingerprint results lead to the management
 * page or another attempt, while a password change ends the client.
 */
#include <cstdlib>

#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceConstants.h"
#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "mainwnd/MainWnd.h"

void CMainWnd::OnCmdResult(int requestCode, int status) {
    switch (requestCode) {
        case REQ_CREATE_PASSWORD: break;  // the registration has moved on already
        case REQ_VERIFY_PASSWORD: OnVerifyPasswordResult(status); break;
        case REQ_FINGER_LOGIN:
        case REQ_FINGER_RECOVERY: OnFingerCheckResult(requestCode, status); break;
        case REQ_ADD_FINGER: OnAddFingerResult(status); break;
        case REQ_CREATE_PARTITION: OnPartitionResult(status); break;
        case REQ_MODIFY_PASSWORD: OnModifyPasswordResult(status); break;
        default: break;
    }
}

void CMainWnd::OnVerifyPasswordResult(int status) {
    if (status == 0) {
        // Stored first: a right password clears the count whatever the fill below meets.
        m_FingerModuleHandle.m_nFailCount = 0;
        StoreFailCount();
        ShowManagerArea();
        return;
    }
    ++m_FingerModuleHandle.m_nFailCount;
    // Stored before the notice, so the stored count already includes this failure while the
    // message is up.
    StoreFailCount();
    ReportPasswordFailure();
}

void CMainWnd::OnFingerCheckResult(int requestCode, int status) {
    // A check that was stopped must not ask for a retry, which would start it again.
    if (status == STATUS_CANCELLED) return;
    bool login = requestCode == REQ_FINGER_LOGIN;
    if (status == 0) {
        OnCheckZhiwenError(CHECK_DISPLAY_MATCHED);
        // The follow-up message comes two seconds later from a thread of its own, so the new
        // picture can be seen and the window isn't blocked.
        StartDeferredNotify(login ? WM_FINGER_LOGIN_DONE : WM_FINGER_UNLOCK_DONE);
    } else {
        OnCheckZhiwenError(CHECK_DISPLAY_FAILED);
        // The retry message starts the same kind of check again, so failed checks repeat until one
        // matches or is cancelled.
        StartDeferredNotify(login ? WM_FINGER_LOGIN_RETRY : WM_FINGER_UNLOCK_RETRY);
    }
}

void CMainWnd::OnModifyPasswordResult(int status) {
    if (status == 0) {
        ShowNotice(u"MessageBoxSetPasswordSuccess");
    } else {
        OnShowDoOperatorError(status);
    }
    // Both outcomes end the client: the next start runs the whole start-up again.
    std::exit(-1);
}

void CMainWnd::OnShowDoOperatorError(int status) {
    LOG_FORMAT("OnShowDoOperatorError ErrorCode=%d", status);
    ui::CDuiString text;
    if (status == SDK_WRONG_PASSWORD) {
        text = LoadLocalText(u"MessageBoxCheckPasswordError");
    } else if (status == SDK_NOT_UNLOCKED) {
        text = LoadLocalText(u"MessageBoxNoLogin");
    } else {
        // A status without a text of its own is shown as a number, so -7 ends the message with
        // "=-7".
        text.Format(u"%s=%d", LoadLocalText(u"MessageBoxErrorCode").c_str(), status);
    }
    ShowMessageDlg(m_hWnd, text.GetData(), MSGDLG_NOTICE, nullptr);
}
