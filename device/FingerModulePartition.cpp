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

}  // namespace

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

int CFingerModuleHandle::CreateHiddenPartitionAndReformat() {
    PartitionLabels labels;
    _patitionsFileSystemParameters params = labels.Parameters(kPrivateFileSystemReformat);
    char password[32] = {};
    signed char encryptState = 0;
    int status = 0;

    LOG_LINE("partition and format Begin ...");
    bool knownPassword = m_szAdminPwd[0] != 0;
    char* adminPassword = knownPassword ? m_szAdminPwd : nullptr;
    int r = vsCreateHiddenPartition(m_pDriveSymbol, m_llPrivateSize, adminPassword, params, true, 1);
    if (r != 0) {
        plat::Sleep(kRetryMs);
        r = vsCreateHiddenPartition(m_pDriveSymbol, m_llPrivateSize, adminPassword, params, true, 1);
        if (r != 0 && knownPassword) {
            // Code page 936: "分区失败，清楚密码" (partitioning failed, clearing the password).
            LOG_LINE("\xB7\xD6\xC7\xF8\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xE5\xB3\xFE\xC3\xDC\xC2\xEB");
            char zeros[32] = {};
            vsClearPassword(m_pDriveSymbol, zeros);
        }
    }
    LOG_LINE("partition end");

    if (r != 0) {
        status = r;
    } else {
        char identity[sizeof m_pDevInfo->identity + 1] = {};
        std::memcpy(identity, m_pDevInfo->identity, sizeof m_pDevInfo->identity);
        _device_base_infomation base;
        std::memset(&base, 0, sizeof base);

        // Cleared before the reset is asked for: an arrival from before it (the private
        // volume's at unlock, say) must not end the wait before the drive has left.
        m_bArrived = 0;
        if (vsResetUSB(m_pDriveSymbol) == 1) {
            m_bWaitArrival = 1;
            LOG_FORMAT("vsDeviceArrival: %d", m_bArrived.load());
            for (int poll = 0; poll < kArrivalPolls && m_bArrived != 1; ++poll) plat::Sleep(kArrivalPollMs);
            LOG_FORMAT("vsDeviceArrival: %d", m_bArrived.load());

            bool reopened = false;
            for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
                status = 0;
                bool back = (m_szPublicPath[0] != 0 && GetPartitionLettersByVolume()) ||
                            (m_szPrivatePath[0] != 0 && GetPrivateLetters());
                if (back) {
                    LOG_LINE("vsGetDeviceBaseInfo()");
                    vsGetDeviceBaseInfo(m_pDriveSymbol, &base);
                    if (std::strncmp(base.identity, identity, sizeof base.identity) == 0) {
                        LOG_LINE("init Begin ...");
                        int64_t capacity = 0;
                        if (vsInitFP(m_nAccessoryType, m_pDriveSymbol, &capacity) == 0) {
                            LOG_LINE("init fail!!!");
                            LOG_FORMAT("m_pDriveSymbol: %s", m_pDriveSymbol);
                            status = STATUS_REOPEN_FAILED;
                        }
                        LOG_LINE("init end");
                        if (status == 0) {
                            LOG_LINE("vsGetPassWord()");
                            std::memset(password, 0, sizeof password);
                            if (vsGetPassWord(m_pDriveSymbol, password) == 0) {
                                LOG_LINE("vsGetPassWord() end");
                                reopened = true;
                                break;
                            }
                            LOG_LINE("FAIL to vsGetPassWord!!!");
                            status = STATUS_PASSWORD_UNREADABLE;
                        }
                    }
                }
                plat::Sleep(kRetryMs);
                LOG_FORMAT("Slept %ds ...", attempt + 1);
                if (attempt == kReopenAttempts - 2) FindDevice(FIND_VOLUMES);
                if (attempt == kReopenAttempts - 1 && status == 0) status = STATUS_NOT_BACK;
            }

            if (reopened) {
                LOG_LINE("vsVerifyPassword()");
                bool verified = false;
                for (int attempt = 0; attempt < kVerifyAttempts && !verified; ++attempt) {
                    verified = vsVerifyPassword(m_pDriveSymbol, password) == 0;
                    if (!verified) plat::Sleep(kRetryMs);
                }
                if (!verified) {
                    LOG_LINE("FAIL to vsVerifyPassword!!!");
                    status = STATUS_PASSWORD_REFUSED;
                } else {
                    plat::Sleep(kBeforeFormatMs);
                    LOG_LINE("vsFormatAllPartitions()");
                    int f = 0;
                    bool formatted = false;
                    for (int attempt = 0; attempt < kFormatAttempts && !formatted; ++attempt) {
                        f = vsFormatAllPartitions(m_pDriveSymbol, kFormatAll, params);
                        formatted = f == 0;
                        if (formatted) {
                            LOG_LINE("SUCCESS to vsFormatAllPartitions!!!");
                            m_nFormatState = FORMAT_STATE_FORMATTED;
                            status = 0;
                        } else {
                            plat::Sleep(kRetryMs);
                        }
                    }
                    if (!formatted) {
                        LOG_LINE("FAIL to vsFormatAllPartitions!!!");
                        LOG_FORMAT("vsFAP_ErrorCode: %d", f);
                        status = STATUS_FORMAT_FAILED;
                    }
                }
            }
            m_bArrived = 0;
            m_bWaitArrival = 0;
        }
    }

    LOG_FORMAT("nStatus = %d", status);
    LOG_LINE("partition and format end");
    FindDevice(FIND_VOLUMES);

    // Diagnostics only: what the drive reports after the command.
    if (vsGetEncryptState(m_pDriveSymbol, encryptState) != 0) {
        LOG_LINE("vsGetEncryptState failed!!!");
    } else if (encryptState != 1) {
        LOG_LINE("vsGetEncryptState false!!!");
        std::memset(password, 0, sizeof password);
        if (vsGetPassWord(m_pDriveSymbol, password) != 0) LOG_LINE("vsGetPassWord failed!!!");
        if (vsVerifyPassword(m_pDriveSymbol, password) != 0) {
            LOG_LINE("vsVerifyPassword failed!!!");
        } else {
            LOG_LINE("vsVerifyPassword successful!!!");
        }
    }
    LOG_FORMAT("nStatus = %d", status);
    plat::SecureZeroMemory(password, sizeof password);
    return status;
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
