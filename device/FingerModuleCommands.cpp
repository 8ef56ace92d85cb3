#include <algorithm>
#include <cstring>

#include "app/log.h"
#include "device/DeviceMessages.h"
#include "device/FingerModuleHandle.h"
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

void CFingerModuleHandle::StartWorker() {
    plat::HANDLE thread = plat::CreateThread(&CommandThreadProc, this);
    if (m_hThread) plat::CloseHandle(m_hThread);
    m_hThread = thread;
    if (thread) {
        std::lock_guard<std::mutex> lock(m_handoffLock);
        m_bHandoffPending = true;
    }
}

// Called by the worker once it holds m_hMutex (or knows it runs nothing).
void CFingerModuleHandle::TakeCommand() {
    std::lock_guard<std::mutex> lock(m_handoffLock);
    m_bHandoffPending = false;
    m_handoff.notify_all();
}

void CFingerModuleHandle::PostResult(int status) {
    plat::PostMessage(m_hNotifyWnd, WM_CMD_RESULT, static_cast<plat::WPARAM>(m_nRequestCode),
                      static_cast<plat::LPARAM>(status));
}

// The handle keeps the password the drive holds after the command, and none after a
// failure; then the command is over, and no other copy of a password is kept.
void CFingerModuleHandle::EndPasswordCmd(int status, const std::string& password) {
    if (status == 0) {
        CopyPassword(password, m_szAdminPwd);
    } else {
        plat::SecureZeroMemory(m_szAdminPwd, sizeof m_szAdminPwd);
    }
    plat::SecureZeroString(m_strNewPwd);
    plat::SecureZeroString(m_strVerifyPwd);
    PostResult(status);
    m_nCmdCode = 0;
    m_nRequestCode = 0;
    plat::ReleaseMutex(m_hMutex);
}

void CFingerModuleHandle::CreateAdminPwdCmd(std::string password, int requestCode) {
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    m_nRequestCode = requestCode;
    m_nCmdCode = CMD_CREATE_PASSWORD;
    m_strNewPwd = std::move(password);
    plat::SecureZeroString(password);  // a moved short string keeps its bytes
    StartWorker();
    ReleaseAndHandOff();
}

void CFingerModuleHandle::VerifyAdminPwdCmd(std::string password, int requestCode) {
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    m_nRequestCode = requestCode;
    m_nCmdCode = CMD_VERIFY_PASSWORD;
    m_strVerifyPwd = std::move(password);
    plat::SecureZeroString(password);
    StartWorker();
    ReleaseAndHandOff();
}

void CFingerModuleHandle::ModifyAdminPwdCmd(int requestCode, std::string newPassword) {
    LOG_LINE("ModifyAdminPwdCmd Begin ...");
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    m_nRequestCode = requestCode;
    m_nCmdCode = CMD_MODIFY_PASSWORD;
    m_strNewPwd = std::move(newPassword);
    plat::SecureZeroString(newPassword);
    StartWorker();
    ReleaseAndHandOff();
    LOG_LINE("ModifyAdminPwdCmd end");
}

void CFingerModuleHandle::CheckFingerCmd(int requestCode) {
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    m_nRequestCode = requestCode;
    m_nCmdCode = CMD_CHECK_FINGER;
    m_bRunning = 1;
    // A power cycle brings the sensor into a known state before matching.
    vsEnterFPMode(m_pDriveSymbol, kFingerprintMode);
    vsSetFingerPrintPower(m_pDriveSymbol, true);
    vsSetFingerPrintPower(m_pDriveSymbol, false);
    vsExitFPMoode(m_pDriveSymbol);
    StartWorker();
    ReleaseAndHandOff();
}

void CFingerModuleHandle::AddFingerCmd(std::string userName, int requestCode) {
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    m_nRequestCode = requestCode;
    m_nCmdCode = CMD_ADD_FINGER;
    m_strUserName = std::move(userName);
    m_bRunning = 1;
    StartWorker();
    ReleaseAndHandOff();
}

void CFingerModuleHandle::CreateHiddenPartitionCmd(int requestCode, int64_t privateSize) {
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    m_nRequestCode = requestCode;
    m_nCmdCode = CMD_CREATE_PARTITION;
    m_llPrivateSize = privateSize;
    StartWorker();
    ReleaseAndHandOff();
}

void CFingerModuleHandle::ReleaseAndHandOff() {
    plat::ReleaseMutex(m_hMutex);
    std::unique_lock<std::mutex> lock(m_handoffLock);
    m_handoff.wait(lock, [this] { return !m_bHandoffPending; });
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
        default: self->TakeCommand(); break;
    }
    return 0;
}

void CFingerModuleHandle::CreateAdminPwdCmdHandle() {
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    TakeCommand();
    char password[32];
    CopyPassword(m_strNewPwd, password);
    int r = vsCreatePassword(m_pDriveSymbol, password);
    if (r == SDK_BUSY) {
        plat::Sleep(kBusyRetryMs);
        r = vsCreatePassword(m_pDriveSymbol, password);
    }
    plat::SecureZeroMemory(password, sizeof password);
    EndPasswordCmd(r, m_strNewPwd);
}

void CFingerModuleHandle::VerifyAdminPwdCmdHandle() {
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    TakeCommand();
    char stored[32] = {};
    vsGetPassWord(m_pDriveSymbol, stored);
    char entered[32];
    CopyPassword(m_strVerifyPwd, entered);
    int r = vsVerifyPassword(m_pDriveSymbol, entered);
    plat::SecureZeroMemory(stored, sizeof stored);
    plat::SecureZeroMemory(entered, sizeof entered);
    EndPasswordCmd(r, m_strVerifyPwd);
}

void CFingerModuleHandle::ModifyAdminPwdCmdHandle() {
    LOG_LINE("ModifyAdminPwdCmdHandle Begin ...");
    plat::WaitForSingleObject(m_hMutex, plat::INFINITE);
    TakeCommand();
    char newPassword[32];
    CopyPassword(m_strNewPwd, newPassword);
    char oldPassword[32] = {};
    vsGetPassWord(m_pDriveSymbol, oldPassword);
    int r = vsChangePassword(m_pDriveSymbol, oldPassword, newPassword);
    plat::SecureZeroMemory(newPassword, sizeof newPassword);
    plat::SecureZeroMemory(oldPassword, sizeof oldPassword);
    EndPasswordCmd(r, m_strNewPwd);
    LOG_LINE("ModifyAdminPwdCmdHandle end");
}
