#include <cstdlib>

#include "app/log.h"
#include "device/DeviceConstants.h"
#include "device/DeviceMessages.h"
#include "mainwnd/MainWnd.h"
#include "platform/time.h"

namespace {

constexpr uint32_t kDeferMs = 2000;
constexpr uint32_t kRemovalCheckMs = 1000;
constexpr uint32_t kFormatPromptMs = 200;
constexpr plat::DWORD kWorkerPollMs = 10;

struct DeferredMessage {
    plat::HWND hwnd;
    plat::UINT message;
};

}  // namespace

plat::LRESULT CMainWnd::HandleCustomMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool&) {
    CFingerModuleHandle& device = m_FingerModuleHandle;
    switch (uMsg) {
        case plat::WM_DEVICECHANGE:
            if (wParam == plat::DBT_DEVICEREMOVECOMPLETE) {
                LOG_LINE("...DBT_DEVICEREMOVECOMPLETE");
                device.m_bArrived = 0;
                if (device.m_bWaitArrival == 0) {
                    plat::KillTimer(m_hWnd, TIMER_REMOVAL_CHECK);
                    plat::SetTimer(m_hWnd, TIMER_REMOVAL_CHECK, kRemovalCheckMs);
                }
            } else if (wParam == plat::DBT_DEVICEARRIVAL) {
                LOG_LINE("DBT_DEVICEARRIVAL...");
                device.m_bArrived = 1;
                if (device.m_bWaitArrival == 1) {
                    plat::KillTimer(m_hWnd, TIMER_FORMAT_PROMPT);
                    plat::SetTimer(m_hWnd, TIMER_FORMAT_PROMPT, kFormatPromptMs);
                    LOG_LINE("SetTimer...");
                }
            }
            break;
        case plat::WM_TIMER:
            if (wParam == TIMER_REMOVAL_CHECK) {
                OnRemovalCheckTimer();
            } else if (wParam == TIMER_FORMAT_PROMPT) {
                // Swept here, not in a method of its own: log readers find these lines by
                // this function's name.
                if (device.m_bWaitArrival == 0) {
                    plat::KillTimer(m_hWnd, TIMER_FORMAT_PROMPT);
                    LOG_LINE("...KillTimer");
                }
                if (fn_KillWin7DiagWnd()) LOG_LINE("fn_KillWin7DiagWnd()");
            }
            break;
        case WM_FINGER_LOGIN_RETRY:
            // A user who went on to the change page meanwhile has its own check running
            // there; replacing it would unlock the management area instead.
            if (IsChangePageShown()) break;
            OnCheckZhiwenError(CHECK_DISPLAY_WAITING);
            FinishRunningCommand();
            device.CheckFingerCmd(REQ_FINGER_LOGIN);
            break;
        case WM_FINGER_LOGIN_DONE:
            SetPasswordInputEnabled(true);
            device.m_nFailCount = 0;
            StoreFailCount();
            ShowManagerArea();
            break;
        case WM_FINGER_UNLOCK_DONE: SetChangeButtonState(true); break;
        case WM_FINGER_UNLOCK_RETRY:
            // After leaving the change page its check is over; a late retry would replace
            // the login check with one that can never log in.
            if (!IsChangePageShown()) break;
            OnCheckZhiwenError(CHECK_DISPLAY_WAITING);
            FinishRunningCommand();
            device.CheckFingerCmd(REQ_FINGER_RECOVERY);
            break;
        case WM_CMD_RESULT: OnCmdResult(static_cast<int>(wParam), static_cast<int>(lParam)); break;
        case WM_FINGER_EVENT: OnFingerEvent(static_cast<int>(wParam), static_cast<int>(lParam)); break;
        case plat::WM_DESTROY:
            // The worker reads the service, which goes with this object.
            FinishRunningCommand();
            break;
        default: break;
    }
    return 0;
}

void CMainWnd::OnRemovalCheckTimer() {
    plat::KillTimer(m_hWnd, TIMER_REMOVAL_CHECK);
    // Checks that come due while the notice is open add nothing: it ends the client.
    if (m_bPulledOutShown) return;
    if (m_bPartitionRunning || m_FingerModuleHandle.m_bWaitArrival != 0) {
        plat::SetTimer(m_hWnd, TIMER_REMOVAL_CHECK, kRemovalCheckMs);
        return;
    }
    plat::Sleep(kRemovalCheckMs);
    if (IsDriveGone()) {
        m_bPulledOutShown = true;
        ShowNotice(u"MessageBoxAlreadyOut");
        std::exit(-1);
    }
}

bool CMainWnd::IsDriveGone() {
    if (m_FingerModuleHandle.GetPublicDiskSize() != 0) return false;
    // Volumes without letters (waiting for a rescan, say) are not yet a drive pulled out.
    return CFingerModuleHandle::DeviceNumberOfPath(m_FingerModuleHandle.m_pDriveSymbol) < 0;
}

bool CMainWnd::fn_KillWin7DiagWnd() {
    plat::HWND titled = plat::FindWindow("#32770", u"Microsoft Windows");
    plat::HWND any = plat::FindWindow("#32770", nullptr);
    if (titled) plat::PostMessage(titled, plat::WM_CLOSE, 0, 0);
    if (any) plat::PostMessage(any, plat::WM_CLOSE, 0, 0);
    return titled || any;
}

plat::DWORD CMainWnd::DeferredNotify(void* param) {
    auto* deferred = static_cast<DeferredMessage*>(param);
    plat::Sleep(kDeferMs);
    plat::SendMessage(deferred->hwnd, deferred->message, 0, 0);
    delete deferred;
    return 0;
}

void CMainWnd::StartDeferredNotify(plat::UINT message) {
    auto* deferred = new DeferredMessage{m_hWnd, message};
    plat::HANDLE thread = plat::CreateThread(&CMainWnd::DeferredNotify, deferred);
    if (thread) {
        plat::CloseHandle(thread);
    } else {
        delete deferred;
    }
}

void CMainWnd::FinishRunningCommand() {
    plat::MSG msg;
    // Asked afresh each time: an event answered here may have started another command.
    while (!m_FingerModuleHandle.WaitForWorker(0)) {
        m_FingerModuleHandle.StopRunningCommand();
        // Peeking answers the messages other threads are sending here.
        plat::PeekMessage(&msg, false);
        m_FingerModuleHandle.WaitForWorker(kWorkerPollMs);
    }
}

bool CMainWnd::IsChangePageShown() const {
    return m_pWhite && m_pModifyPasswd && m_pWhite->IsVisible() && m_pModifyPasswd->IsVisible();
}
