#include <cstring>
#include <string>

#include "app/conversions.h"
#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceMessages.h"
#include "device/FingerModuleHandle.h"
#include "platform/files.h"
#include "platform/kernel_scope.h"
#include "platform/process.h"
#include "platform/secure_zero.h"
#include "platform/time.h"

namespace {

constexpr _partitionType kFormatAll = 1;
constexpr uint8_t kPublicFileSystem = 2;
constexpr int kPrivateFileSystemInPlace = 2;
constexpr int kPrivateFileSystemReformat = 3;
constexpr plat::DWORD kRetryMs = 1000;
constexpr plat::DWORD kArrivalPollMs = 100;
constexpr int kArrivalPolls = 450;
constexpr int kReopenAttempts = 30;
constexpr int kVerifyAttempts = 3;
constexpr int kFormatAttempts = 3;
constexpr plat::DWORD kBeforeFormatMs = 2000;

// The labels live as long as the command that hands them to the SDK.
struct PartitionLabels {
    std::string publicLabel = WideToAnsi(LoadLocalText(u"TextPublic"));
    std::string privateLabel = WideToAnsi(LoadLocalText(u"TextSecret"));

    _patitionsFileSystemParameters Parameters(int privateFileSystem) {
        _patitionsFileSystemParameters p{};
        p.publicFileSystem = kPublicFileSystem;
        p.publicLabel = publicLabel.data();
        p.privateFileSystem = privateFileSystem;
        p.privateLabel = privateLabel.data();
        p.formatCode = privateFileSystem;
        return p;
    }
};

// The steps of the reformat log under its name, as one protocol: log readers follow a
// repartition by that name.
constexpr char kReformatFunction[] = "CFingerModuleHandle::CreateHiddenPartitionAndReformat";

}  // namespace

#define LOG_REFORMAT_LINE(message) ::LogLine(kLogSourceFile, kReformatFunction, __LINE__, (message))
#define LOG_REFORMAT_FORMAT(...) ::LogFormat(kLogSourceFile, kReformatFunction, __LINE__, __VA_ARGS__)

void CFingerModuleHandle::CreateHiddenPartitionCmdHandle() {
    BeginCommand();
    FinishCommand(m_nAccessoryType == ACCESSORY_DEVICE_LIST ? CreateHiddenPartitionAndReformat()
                                                            : CreateHiddenPartitionInPlace());
}

int CFingerModuleHandle::CreateHiddenPartitionInPlace() {
    PartitionLabels labels;
    int r = vsCreateHiddenPartition(m_pDriveSymbol, m_llPrivateSize, m_szAdminPwd[0] ? m_szAdminPwd : nullptr,
                                    labels.Parameters(kPrivateFileSystemInPlace), true, 1);
    if (r == 0) {
        std::memset(m_pDriveSymbol, 0, sizeof m_pDriveSymbol);
        int64_t capacity = 0;
        vsInitFP(ACCESSORY_SDK_PATH, m_pDriveSymbol, &capacity);
    }
    return r;
}

// The drive takes the new partitions, leaves the bus and comes back; once it is open
// again under its password, its partitions are formatted.
int CFingerModuleHandle::CreateHiddenPartitionAndReformat() {
    PartitionLabels labels;
    _patitionsFileSystemParameters params = labels.Parameters(kPrivateFileSystemReformat);
    // The drive's password, read back once it is open again.
    char password[32] = {};

    LOG_REFORMAT_LINE("partition and format Begin ...");
    int status = CreatePartitionWithRetry(params);
    LOG_REFORMAT_LINE("partition end");
    // A drive that does not take the reset keeps its partitions unformatted: no error.
    if (status == 0 && ResetForReattach()) {
        WaitForReattach();
        status = ReopenAfterReset(password);
        if (status == 0) status = VerifyAndFormat(params, password);
        m_bArrived = 0;
        m_bWaitArrival = 0;
    }
    LOG_REFORMAT_FORMAT("nStatus = %d", status);
    LOG_REFORMAT_LINE("partition and format end");
    FindDevice(FIND_VOLUMES);
    LogStateAfterReformat(password);
    LOG_REFORMAT_FORMAT("nStatus = %d", status);
    plat::SecureZeroMemory(password, sizeof password);
    return status;
}

int CFingerModuleHandle::CreatePartitionWithRetry(const _patitionsFileSystemParameters& params) {
    bool knownPassword = m_szAdminPwd[0] != 0;
    char* adminPassword = knownPassword ? m_szAdminPwd : nullptr;
    int r = vsCreateHiddenPartition(m_pDriveSymbol, m_llPrivateSize, adminPassword, params, true, 1);
    if (r == 0) return 0;
    plat::Sleep(kRetryMs);
    r = vsCreateHiddenPartition(m_pDriveSymbol, m_llPrivateSize, adminPassword, params, true, 1);
    if (r != 0 && knownPassword) {
        // Code page 936: "分区失败，清楚密码" (partitioning failed, clearing the password).
        LOG_REFORMAT_LINE("\xB7\xD6\xC7\xF8\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xE5\xB3\xFE\xC3\xDC\xC2\xEB");
        char zeros[32] = {};
        vsClearPassword(m_pDriveSymbol, zeros);
    }
    return r;
}

// True when the drive takes the reset, and so leaves the bus and comes back.
bool CFingerModuleHandle::ResetForReattach() {
    // Cleared before the reset is asked for: an arrival from before it (the private
    // volume's at unlock, say) must not end the wait before the drive has left.
    m_bArrived = 0;
    return vsResetUSB(m_pDriveSymbol) == 1;
}

void CFingerModuleHandle::WaitForReattach() {
    m_bWaitArrival = 1;
    LOG_REFORMAT_FORMAT("vsDeviceArrival: %d", m_bArrived.load());
    for (int poll = 0; poll < kArrivalPolls && m_bArrived != 1; ++poll) plat::Sleep(kArrivalPollMs);
    LOG_REFORMAT_FORMAT("vsDeviceArrival: %d", m_bArrived.load());
}

// 0 once the same drive is open again and its password read; else the last attempt's
// status.
int CFingerModuleHandle::ReopenAfterReset(char (&password)[32]) {
    char identity[sizeof m_pDevInfo->identity + 1] = {};
    std::memcpy(identity, m_pDevInfo->identity, sizeof m_pDevInfo->identity);
    _device_base_infomation base;
    std::memset(&base, 0, sizeof base);

    int status = STATUS_NOT_BACK;
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        status = ReopenAttempt(identity, base, password);
        if (status == 0) break;
        plat::Sleep(kRetryMs);
        LOG_REFORMAT_FORMAT("Slept %ds ...", attempt + 1);
        // The volumes may have come back under other paths.
        if (attempt == kReopenAttempts - 2) FindDevice(FIND_VOLUMES);
    }
    return status;
}

// STATUS_NOT_BACK while the drive's volumes have no letters or another drive answers.
int CFingerModuleHandle::ReopenAttempt(const char* identity, _device_base_infomation& base, char (&password)[32]) {
    bool back =
        (m_szPublicPath[0] != 0 && GetPartitionLettersByVolume()) || (m_szPrivatePath[0] != 0 && GetPrivateLetters());
    if (!back) return STATUS_NOT_BACK;
    LOG_REFORMAT_LINE("vsGetDeviceBaseInfo()");
    vsGetDeviceBaseInfo(m_pDriveSymbol, &base);
    if (std::strncmp(base.identity, identity, sizeof base.identity) != 0) return STATUS_NOT_BACK;

    LOG_REFORMAT_LINE("init Begin ...");
    int64_t capacity = 0;
    bool opened = vsInitFP(m_nAccessoryType, m_pDriveSymbol, &capacity) != 0;
    if (!opened) {
        LOG_REFORMAT_LINE("init fail!!!");
        LOG_REFORMAT_FORMAT("m_pDriveSymbol: %s", m_pDriveSymbol);
    }
    LOG_REFORMAT_LINE("init end");
    if (!opened) return STATUS_REOPEN_FAILED;

    LOG_REFORMAT_LINE("vsGetPassWord()");
    std::memset(password, 0, sizeof password);
    if (vsGetPassWord(m_pDriveSymbol, password) != 0) {
        LOG_REFORMAT_LINE("FAIL to vsGetPassWord!!!");
        return STATUS_PASSWORD_UNREADABLE;
    }
    LOG_REFORMAT_LINE("vsGetPassWord() end");
    return 0;
}

int CFingerModuleHandle::VerifyAndFormat(const _patitionsFileSystemParameters& params, char* password) {
    LOG_REFORMAT_LINE("vsVerifyPassword()");
    bool verified = false;
    for (int attempt = 0; attempt < kVerifyAttempts && !verified; ++attempt) {
        verified = vsVerifyPassword(m_pDriveSymbol, password) == 0;
        if (!verified) plat::Sleep(kRetryMs);
    }
    if (!verified) {
        LOG_REFORMAT_LINE("FAIL to vsVerifyPassword!!!");
        return STATUS_PASSWORD_REFUSED;
    }

    plat::Sleep(kBeforeFormatMs);
    LOG_REFORMAT_LINE("vsFormatAllPartitions()");
    int f = 0;
    for (int attempt = 0; attempt < kFormatAttempts; ++attempt) {
        f = vsFormatAllPartitions(m_pDriveSymbol, kFormatAll, params);
        if (f == 0) {
            LOG_REFORMAT_LINE("SUCCESS to vsFormatAllPartitions!!!");
            m_nFormatState = FORMAT_STATE_FORMATTED;
            return 0;
        }
        plat::Sleep(kRetryMs);
    }
    LOG_REFORMAT_LINE("FAIL to vsFormatAllPartitions!!!");
    LOG_REFORMAT_FORMAT("vsFAP_ErrorCode: %d", f);
    return STATUS_FORMAT_FAILED;
}

// Diagnostics only: what the drive reports after the command.
void CFingerModuleHandle::LogStateAfterReformat(char (&password)[32]) {
    signed char encryptState = 0;
    if (vsGetEncryptState(m_pDriveSymbol, encryptState) != 0) {
        LOG_REFORMAT_LINE("vsGetEncryptState failed!!!");
        return;
    }
    if (encryptState == 1) return;
    LOG_REFORMAT_LINE("vsGetEncryptState false!!!");
    std::memset(password, 0, sizeof password);
    if (vsGetPassWord(m_pDriveSymbol, password) != 0) LOG_REFORMAT_LINE("vsGetPassWord failed!!!");
    if (vsVerifyPassword(m_pDriveSymbol, password) != 0) {
        LOG_REFORMAT_LINE("vsVerifyPassword failed!!!");
    } else {
        LOG_REFORMAT_LINE("vsVerifyPassword successful!!!");
    }
}

namespace {

constexpr char kRescanLine[] = "rescan\r\n";

bool WriteRescanScript(const char16_t* path, int lines) {
    plat::HANDLE file = plat::CreateFileW(path, plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_ALWAYS,
                                          plat::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == plat::INVALID_HANDLE_VALUE) return false;
    for (int i = 0; i < lines; ++i) {
        plat::DWORD written = 0;
        plat::WriteFile(file, kRescanLine, sizeof kRescanLine - 1, &written, nullptr);
    }
    plat::CloseHandle(file);
    return true;
}

// Starts the tool and waits for it to end, holding the section throughout so that runs
// never overlap; false (the reason in the last error) when it did not start.
bool RunExclusively(plat::CriticalSection& section, plat::SHELLEXECUTEINFOA& info) {
    plat::CriticalSectionLock lock(section);
    if (!plat::ShellExecuteExA(&info)) return false;
    plat::WaitForSingleObject(info.hProcess, plat::INFINITE);
    return true;
}

}  // namespace

bool CFingerModuleHandle::FileExists(const char16_t* path) {
    std::string ansi = WideToAnsi(path);
    plat::HANDLE file = plat::CreateFileA(ansi.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr,
                                          plat::OPEN_EXISTING, 0, nullptr);
    if (file == plat::INVALID_HANDLE_VALUE) return false;
    plat::CloseHandle(file);
    return true;
}

// 1 when diskpart ran (its exit code in exitCode); else what RescanDisks answers for a
// start that failed: 0 true, -1 false.
int CFingerModuleHandle::RunDiskpart(const char16_t* script, plat::DWORD* exitCode) {
    char parameters[260];
    FormatToBufferA(parameters, "/c diskpart.exe /s %s > nul", WideToAnsi(script).c_str());

    plat::SHELLEXECUTEINFOA info;
    info.fMask = plat::SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = "cmd.exe";
    info.lpParameters = parameters;
    info.nShow = plat::SW_HIDE;

    if (!RunExclusively(m_csRescan, info)) {
        plat::DWORD error = plat::GetLastError();
        plat::DeleteFileW(script);
        return error == 0 ? 0 : -1;
    }
    plat::ScopedHandle process(info.hProcess);
    *exitCode = 0;
    plat::GetExitCodeProcess(process.get(), exitCode);
    plat::DeleteFileW(script);
    return 1;
}

bool CFingerModuleHandle::RescanDisks() {
    char16_t systemDir[260] = {};
    plat::UINT systemLength = plat::GetSystemDirectoryW(systemDir, 260);
    if (systemLength == 0 || systemLength >= 260) return false;
    char16_t tool[260];
    FormatToBufferW(tool, u"%s\\diskpart.exe", systemDir);
    if (!FileExists(tool)) return false;

    char16_t tempDir[260] = {};
    plat::DWORD tempLength = plat::GetTempPathW(260, tempDir);
    if (tempLength >= 260) return false;
    if (tempLength == 0) return plat::GetLastError() == 0;

    char16_t script[260] = {};
    if (plat::GetTempFileNameW(tempDir, u"jms", 0, script) == 0) FormatToBufferW(script, u"%sjmpart.txt", tempDir);

    if (!WriteRescanScript(script, 1)) return false;
    plat::DWORD exitCode = 0;
    int ran = RunDiskpart(script, &exitCode);
    if (ran != 1) return ran == 0;
    if (exitCode != 0) return true;

    // New partitions may need more than one pass before they get letters.
    if (!WriteRescanScript(script, 2)) return false;
    return RunDiskpart(script, &exitCode) != -1;
}
