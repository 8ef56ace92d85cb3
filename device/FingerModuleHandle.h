#pragma once
// The device service: owns the open drive, answers the volume queries and runs the drive
// commands on worker threads that report to a window by WM_CMD_RESULT / WM_FINGER_EVENT.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/DeviceConstants.h"
#include "device/ovFPDll.h"
#include "platform/kernel.h"
#include "platform/window.h"

class CFingerModuleHandle {
public:
    static constexpr const char kLogSourceFile[] = "FingerModuleHandle.cpp";

    // A drive-letter list: one upper-case letter per volume, ascending, zero-terminated;
    // null when there is none.
    using LetterList = std::unique_ptr<char[]>;

    CFingerModuleHandle();
    ~CFingerModuleHandle();
    CFingerModuleHandle(const CFingerModuleHandle&) = delete;
    CFingerModuleHandle& operator=(const CFingerModuleHandle&) = delete;

    // Discovery and opening
    int FindDevice(int kind);
    bool InitFromDeviceList(plat::HWND notify, int64_t* capacity);
    bool InitFromSdkPath(plat::HWND notify, int64_t* capacity);
    int AcceptLaunchStatus();

    // Volumes and sizes
    static int DeviceNumberOfPath(const char* path);
    static int DeviceNumberOfLetter(char letter);
    static int LettersOfDevice(int number, LetterList& list);
    LetterList GetPrivateLetters();
    LetterList GetPartitionLettersByVolume();
    LetterList GetPartitionLettersByDevice();
    int64_t GetPrivateDiskSize();
    int64_t GetPublicDiskSize();

    // Starters: return at once; the result arrives as WM_CMD_RESULT(requestCode, status).
    void CreateAdminPwdCmd(std::string password, int requestCode);
    void VerifyAdminPwdCmd(std::string password, int requestCode);
    void ModifyAdminPwdCmd(int requestCode, std::string newPassword);
    void CheckFingerCmd(int requestCode);
    void AddFingerCmd(std::string userName, int requestCode);
    void CreateHiddenPartitionCmd(int requestCode, int64_t privateSize);

    static plat::DWORD CommandThreadProc(void* param);

    // The window's hold on the running command: a fingerprint loop ends at its next step
    // (status 1), other commands run to their end; true once no worker runs.
    void StopRunningCommand();
    bool WaitForWorker(plat::DWORD milliseconds);

    // Worker handlers
    void CreateAdminPwdCmdHandle();
    void VerifyAdminPwdCmdHandle();
    void ModifyAdminPwdCmdHandle();
    void CheckFingerCmdHandle();
    void AddFingerCmdHandle();
    void CreateHiddenPartitionCmdHandle();

    // Fingerprints
    int CheckFingerActualOpt(char* scratch32);
    int AddFingerSession();
    int AddFingerActualOpt(unsigned char& id, char* digest512);
    int StoreNewUser(unsigned char id, char* digest);
    int RefreshUserList();
    std::vector<_FingerPrint*>& GetUserList(std::vector<_FingerPrint*>& list);
    int DeleteUser(_FingerPrint* record);
    int RenameUser(_FingerPrint* record);

    // Partitioning and rescan
    int CreateHiddenPartitionInPlace();
    int CreateHiddenPartitionAndReformat();
    bool RescanDisks();
    static bool FileExists(const char16_t* path);

    // Shared with the window: it reads these, counts and stores m_nFailCount, sets m_bArrived
    // on device changes and clears m_bRunning through StopRunningCommand. The atomics are
    // the flags the threads share without a lock.
    std::unique_ptr<_device_infomation> m_pDevInfo;
    unsigned char m_nFailCount = 0;
    std::atomic<int> m_bWaitArrival{0};
    std::atomic<int> m_bArrived{0};
    int m_nFormatState = FORMAT_STATE_NONE;
    _accessory_type m_nAccessoryType = 0;
    char m_pDriveSymbol[256] = {};
    int64_t m_llCapacity = int64_t{1} << 40;
    std::atomic<uint8_t> m_bRunning{0};

private:
    friend struct FingerModuleHandleInternals;  // the unit tests' view of what follows

    template <typename StoreArguments>
    void StartCommand(int command, int requestCode, StoreArguments storeArguments);
    void StartWorker();
    void WaitForHandOff();
    void ReleaseStarter();
    void BeginCommand();
    void FinishCommand(int status);
    int KeepPassword(int status, const std::string& password);
    void PostFingerEvent(int event, int value);
    void SendFingerEvent(int event, int value);
    unsigned char SensorOn();
    unsigned char SensorOff();
    LetterList LettersOfPath(const char* path);
    int RunDiskpart(const char16_t* script, plat::DWORD* exitCode);

    // The steps of CreateHiddenPartitionAndReformat.
    int CreatePartitionWithRetry(const _patitionsFileSystemParameters& params);
    bool ResetForReattach();
    void WaitForReattach();
    int ReopenAfterReset(char (&password)[32]);
    int ReopenAttempt(const char* identity, _device_base_infomation& base, char (&password)[32]);
    int VerifyAndFormat(const _patitionsFileSystemParameters& params, char* password);
    void LogStateAfterReformat(char (&password)[32]);

    plat::CriticalSection m_csRescan{1024};
    int m_nCmdCode = 0;
    int64_t m_llPublicSize = 0;
    int64_t m_llPrivateSize = 0;
    // The volume paths, like m_pDriveSymbol and m_nAccessoryType, are written on the window's
    // thread (opening, the management area's refresh) and by the repartition's worker (its
    // re-open and refreshes). The two never meet: other workers only read the drive's path,
    // and while a repartition runs the window takes no input and its removal checks wait
    // for the result.
    char m_szPrivatePath[256] = {};
    char m_szPublicPath[256] = {};
    char m_szAdminPwd[32] = {};
    plat::HWND m_hNotifyWnd = nullptr;
    std::vector<_FingerPrint*> m_vecUsers;
    int m_nRequestCode = 0;
    std::string m_strNewPwd;
    std::string m_strVerifyPwd;
    std::string m_strUserName;
    plat::HANDLE m_hMutex = nullptr;
    plat::HANDLE m_hThread = nullptr;

    // Every record ever listed: callers keep record pointers across refreshes.
    std::deque<std::unique_ptr<_FingerPrint>> m_userRecords;

    // A starter returns only once its worker holds m_hMutex, so a following starter
    // cannot overwrite the arguments the worker has not taken yet.
    std::mutex m_handoffLock;
    std::condition_variable m_handoff;
    bool m_bHandoffPending = false;
};
