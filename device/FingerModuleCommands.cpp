#include <algorithm>
#include <cstring>

#include "app/log.h"
#include "device/DeviceMessages.h"
#include "device/FingerModuleHandle.h"
#include "platform/kernel_scope.h"
#include "platform/secure_zero.h"
#include "platform/time.h"

namespace {

constexpr unsigned char kFingerprintMode = 5;
constexpr plat::DWORD kBusyRetryMs = 500;

// Longer texts are cut to 31 bytes so the SDK always gets a terminated password; the cut
// is the same for every command, so a long password still verifies as it was created.
void CopyPassword(const std::string& text, char (&buffer)[32]) {
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer - 1));
}

}  // namespace

// Every starter: under m_hMutex the request, the command and its arguments are stored
// and the worker is started; the starter returns once that worker holds the mutex.
template <typename StoreArguments>
void CFingerModuleHandle::StartCommand(int command, int requestCode, StoreArguments storeArguments) {
    {
        plat::MutexLock lock(m_hMutex);
        m_nRequestCode = requestCode;
        m_nCmdCode = command;
        storeArguments();
        StartWorker();
    }
    WaitForHandOff();
}

void CFingerModuleHandle::StartWorker() {
    plat::HANDLE thread = plat::CreateThread(&CommandThreadProc, this);
    if (m_hThread) plat::CloseHandle(m_hThread);
    m_hThread = thread;
    if (thread) {
        std::lock_guard<std::mutex> lock(m_handoffLock);
        m_bHandoffPending = true;
    }
}

void CFingerModuleHandle::WaitForHandOff() {
    std::unique_lock<std::mutex> lock(m_handoffLock);
    m_handoff.wait(lock, [this] { return !m_bHandoffPending; });
}

// Called by the worker once it holds m_hMutex (or knows it runs nothing).
void CFingerModuleHandle::ReleaseStarter() {
    std::lock_guard<std::mutex> lock(m_handoffLock);
    m_bHandoffPending = false;
    m_handoff.notify_all();
}

// Every handler's start: it holds m_hMutex for the whole command; its starter may return.
void CFingerModuleHandle::BeginCommand() {
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    ReleaseStarter();
}

// Every handler's end: its one result, the reset of the command's state, then the mutex
// for the next command.
void CFingerModuleHandle::FinishCommand(int status) {
    plat::PostMessage(m_hNotifyWnd, WM_CMD_RESULT, static_cast<plat::WPARAM>(m_nRequestCode),
                      static_cast<plat::LPARAM>(status));
    if (m_nCmdCode == CMD_CHECK_FINGER || m_nCmdCode == CMD_ADD_FINGER) m_bRunning = 0;
    if (m_nCmdCode == CMD_CREATE_PARTITION) m_llPrivateSize = 0;
    m_nCmdCode = 0;
    m_nRequestCode = 0;
    plat::ReleaseMutex(m_hMutex);
}

void CFingerModuleHandle::StopRunningCommand() { m_bRunning = 0; }

bool CFingerModuleHandle::WaitForWorker(plat::DWORD milliseconds) {
    return !m_hThread || plat::WaitForSingleObject(m_hThread, milliseconds) == plat::WAIT_OBJECT_0;
}

// The service keeps the password the drive holds after the command, and none after a
// failure; no other copy of a password outlives the command.
int CFingerModuleHandle::KeepPassword(int status, const std::string& password) {
    if (status == 0) {
        CopyPassword(password, m_szAdminPwd);
    } else {
        plat::SecureZeroMemory(m_szAdminPwd, sizeof m_szAdminPwd);
    }
    plat::SecureZeroString(m_strNewPwd);
    plat::SecureZeroString(m_strVerifyPwd);
    return status;
}

// A moved short string keeps its bytes, so each password argument is wiped once taken.
void CFingerModuleHandle::CreateAdminPwdCmd(std::string password, int requestCode) {
    StartCommand(CMD_CREATE_PASSWORD, requestCode, [&] {
        m_strNewPwd = std::move(password);
        plat::SecureZeroString(password);
    });
}

void CFingerModuleHandle::VerifyAdminPwdCmd(std::string password, int requestCode) {
    StartCommand(CMD_VERIFY_PASSWORD, requestCode, [&] {
        m_strVerifyPwd = std::move(password);
        plat::SecureZeroString(password);
    });
}

void CFingerModuleHandle::ModifyAdminPwdCmd(int requestCode, std::string newPassword) {
    LOG_LINE("ModifyAdminPwdCmd Begin ...");
    StartCommand(CMD_MODIFY_PASSWORD, requestCode, [&] {
        m_strNewPwd = std::move(newPassword);
        plat::SecureZeroString(newPassword);
    });
    LOG_LINE("ModifyAdminPwdCmd end");
}

void CFingerModuleHandle::CheckFingerCmd(int requestCode) {
    StartCommand(CMD_CHECK_FINGER, requestCode, [&] {
        m_bRunning = 1;
        // A power cycle brings the sensor into a known state before matching.
        vsEnterFPMode(m_pDriveSymbol, kFingerprintMode);
        vsSetFingerPrintPower(m_pDriveSymbol, true);
        vsSetFingerPrintPower(m_pDriveSymbol, false);
        vsExitFPMoode(m_pDriveSymbol);
    });
}

void CFingerModuleHandle::AddFingerCmd(std::string userName, int requestCode) {
    StartCommand(CMD_ADD_FINGER, requestCode, [&] {
        m_strUserName = std::move(userName);
        m_bRunning = 1;
    });
}

void CFingerModuleHandle::CreateHiddenPartitionCmd(int requestCode, int64_t privateSize) {
    StartCommand(CMD_CREATE_PARTITION, requestCode, [&] { m_llPrivateSize = privateSize; });
}

plat::DWORD CFingerModuleHandle::CommandThreadProc(void* param) {
    auto* self = static_cast<CFingerModuleHandle*>(param);
    if (!self) return 0;
    switch (self->m_nCmdCode) {
        case CMD_CREATE_PASSWORD: self->CreateAdminPwdCmdHandle(); break;
        case CMD_VERIFY_PASSWORD: self->VerifyAdminPwdCmdHandle(); break;
        case CMD_CHECK_FINGER: self->CheckFingerCmdHandle(); break;
        case CMD_ADD_FINGER: self->AddFingerCmdHandle(); break;
        case CMD_CREATE_PARTITION: self->CreateHiddenPartitionCmdHandle(); break;
        case CMD_MODIFY_PASSWORD: self->ModifyAdminPwdCmdHandle(); break;
        default: self->ReleaseStarter(); break;
    }
    return 0;
}

void CFingerModuleHandle::CreateAdminPwdCmdHandle() {
    BeginCommand();
    char password[32];
    CopyPassword(m_strNewPwd, password);
    int r = vsCreatePassword(m_pDriveSymbol, password);
    if (r == SDK_BUSY) {
        plat::Sleep(kBusyRetryMs);
        r = vsCreatePassword(m_pDriveSymbol, password);
    }
    plat::SecureZeroMemory(password, sizeof password);
    FinishCommand(KeepPassword(r, m_strNewPwd));
}

void CFingerModuleHandle::VerifyAdminPwdCmdHandle() {
    BeginCommand();
    char stored[32] = {};
    vsGetPassWord(m_pDriveSymbol, stored);
    char entered[32];
    CopyPassword(m_strVerifyPwd, entered);
    int r = vsVerifyPassword(m_pDriveSymbol, entered);
    plat::SecureZeroMemory(stored, sizeof stored);
    plat::SecureZeroMemory(entered, sizeof entered);
    FinishCommand(KeepPassword(r, m_strVerifyPwd));
}

void CFingerModuleHandle::ModifyAdminPwdCmdHandle() {
    LOG_LINE("ModifyAdminPwdCmdHandle Begin ...");
    BeginCommand();
    char newPassword[32];
    CopyPassword(m_strNewPwd, newPassword);
    char oldPassword[32] = {};
    vsGetPassWord(m_pDriveSymbol, oldPassword);
    int r = vsChangePassword(m_pDriveSymbol, oldPassword, newPassword);
    plat::SecureZeroMemory(newPassword, sizeof newPassword);
    plat::SecureZeroMemory(oldPassword, sizeof oldPassword);
    FinishCommand(KeepPassword(r, m_strNewPwd));
    LOG_LINE("ModifyAdminPwdCmdHandle end");
}
