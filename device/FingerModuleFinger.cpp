/*
 * Checks a finger against the drive, enrols new ones, and lists, deletes and renames the stored
 * users. Checking and enrolling run on the worker: the handler takes the mutex, runs its session
 * and posts one result, while progress goes to the window as finger events. The starter sets
 * m_bRunning beforehand and clearing it cancels the loops. Enrolling passes the id and digest from
 * the capture loop to StoreNewUser, which registers them under the stored user name. Deleting and
 * renaming run on the caller's thread, with the kept password as authorisation.
 */
#include <algorithm>
#include <cstring>

#include "app/conversions.h"
#include "app/log.h"
#include "app/texts.h"
#include "device/DeviceMessages.h"
#include "device/FingerModuleHandle.h"
#include "dialogs/MessageDlg.h"
#include "platform/message_box.h"
#include "platform/secure_zero.h"
#include "platform/time.h"

namespace {

constexpr unsigned char kFingerprintMode = 5;
constexpr plat::DWORD kSensorPollMs = 200;
constexpr plat::DWORD kMovePauseMs = 800;
constexpr plat::DWORD kSettleMs = 500;
constexpr unsigned short kDigestSize = 512;
constexpr int kMaxFailedCaptures = 3;
constexpr size_t kNameBytes = sizeof(_FingerPrint::name);
constexpr size_t kNameUnits = kNameBytes / 2;
// Leaves at least one zero byte after a list name, so the name can be read as terminated text.
constexpr size_t kListNameBytes = 25;
constexpr int kMaxListIndex = 128;  // the SDK takes the index as a signed byte

// The drive's records carry names as UTF-16LE; only the first 13 units fit.
int NameToRecord(const std::string& ansi, uint8_t (&name)[kNameBytes]) {
    // The detour through UTF-8 is needed because the name arrives in the ANSI code page. A
    // conversion error is returned before the record is touched.
    std::string utf8 = AnsiToUtf8(ansi.c_str());
    char16_t wide[27] = {};
    int rc = Utf8ToUtf16(reinterpret_cast<const uint8_t*>(utf8.data()), static_cast<int>(utf8.size()), wide);
    if (rc != 0) return rc;
    for (size_t i = 0; i < kNameUnits; ++i) {
        name[2 * i] = static_cast<uint8_t>(wide[i] & 0xFF);
        name[2 * i + 1] = static_cast<uint8_t>(wide[i] >> 8);
    }
    return 0;
}

// The client's list holds names in the ANSI code page, zero-padded.
void RecordNameToAnsi(uint8_t (&name)[kNameBytes]) {
    // A record name that fills all its units has no terminator; the extra zero unit supplies one.
    char16_t wide[kNameUnits + 1] = {};
    for (size_t i = 0; i < kNameUnits; ++i) {
        wide[i] = static_cast<char16_t>(name[2 * i] | (name[2 * i + 1] << 8));
        if (wide[i] == 0) break;
    }
    char utf8[256] = {};
    std::string ansi;
    if (Utf16ToUtf8(wide, utf8) == 0) ansi = Utf8ToAnsi(utf8);
    std::memset(name, 0, kNameBytes);
    std::memcpy(name, ansi.data(), std::min(ansi.size(), kListNameBytes));
}

}  // namespace

// Returns what entering fingerprint mode returned, zero meaning failure. Power is switched on
// either way, so callers run SensorOff even after a failed start.
unsigned char CFingerModuleHandle::SensorOn() {
    unsigned char entered = vsEnterFPMode(m_pDriveSymbol, kFingerprintMode);
    vsSetFingerPrintPower(m_pDriveSymbol, true);
    return entered;
}

// Power goes off before the mode is left. The result counts: a check or an enrolment whose mode
// exit returns zero is reported as failed.
unsigned char CFingerModuleHandle::SensorOff() {
    vsSetFingerPrintPower(m_pDriveSymbol, false);
    return vsExitFPMoode(m_pDriveSymbol);
}

void CFingerModuleHandle::PostFingerEvent(int event, int value) {
    plat::PostMessage(m_hNotifyWnd, WM_FINGER_EVENT, static_cast<plat::WPARAM>(event), value);
}

// Unlike PostFingerEvent, this returns only after the window has handled the event, so the check
// loop advances no faster than the window's thread dispatches messages.
void CFingerModuleHandle::SendFingerEvent(int event, int value) {
    plat::SendMessage(m_hNotifyWnd, WM_FINGER_EVENT, static_cast<plat::WPARAM>(event), value);
}

// Waits for a finger, polling every 200 ms, then matches it once. Zero is returned only if the
// match succeeds, the drive's state then reads 1 and fingerprint mode is left properly. Each
// return after SensorOn goes through SensorOff.
int CFingerModuleHandle::CheckFingerActualOpt(char* scratch32) {
    LOG_LINE("CheckFingerActualOpt");
    if (!SensorOn()) {
        SensorOff();
        return STATUS_FP_MODE_FAILED;
    }
    if (!m_bRunning) {
        SensorOff();
        return STATUS_CANCELLED;
    }
    while (m_bRunning) {
        if (vsIsFingerOnSensor(m_pDriveSymbol)) {
            SendFingerEvent(FINGER_EVENT_PLACED, 0);
            break;
        }
        plat::Sleep(kSensorPollMs);
        SendFingerEvent(FINGER_EVENT_NO_FINGER, 0);
    }
    // The loop ends both on a finger and on a stop request; this test keeps a cancelled check from
    // starting a match.
    if (!m_bRunning) {
        SensorOff();
        return STATUS_CANCELLED;
    }
    unsigned char matchedId = 0;
    if (vsMachUserFP(m_pDriveSymbol, &matchedId, scratch32) != 0) {
        SensorOff();
        return STATUS_NO_MATCH;
    }
    signed char state = 0;
    if (vsGetEncryptState(m_pDriveSymbol, state) != 0 || state != 1) {
        SensorOff();
        return STATUS_NO_MATCH;
    }
    return SensorOff() ? 0 : STATUS_NO_MATCH;
}

void CFingerModuleHandle::CheckFingerCmdHandle() {
    LOG_LINE("CheckFingerCmdHandle Begin ...");
    BeginCommand();
    char scratch[32] = {};
    int s = CheckFingerActualOpt(scratch);
    LOG_FORMAT("nStatus: %d", s);
    // Wiped before the status is looked at, so a failed or cancelled check leaves no password from
    // an earlier command. The new one must be in place before FinishCommand posts the result and
    // releases the mutex.
    std::memset(m_szAdminPwd, 0, sizeof m_szAdminPwd);
    if (s == 0) {
        char stored[32] = {};
        vsGetPassWord(m_pDriveSymbol, stored);
        // The last byte stays zero so the copy is always a terminated text.
        std::memcpy(m_szAdminPwd, stored, strnlen(stored, sizeof m_szAdminPwd - 1));
        plat::SecureZeroMemory(stored, sizeof stored);
    }
    FinishCommand(s);
    LOG_LINE("CheckFingerCmdHandle end");
}

void CFingerModuleHandle::AddFingerCmdHandle() {
    BeginCommand();
    FinishCommand(AddFingerSession());
}

// Enrols, registers and shuts the sensor down, in that order; a later step runs only if the
// earlier ones returned zero.
int CFingerModuleHandle::AddFingerSession() {
    if (!SensorOn()) {
        SensorOff();
        return STATUS_FP_MODE_FAILED;
    }
    unsigned char id = 0;
    char digest[kDigestSize] = {};
    int r = AddFingerActualOpt(id, digest);
    if (r == 0) r = StoreNewUser(id, digest);
    // The digest authenticates the new fingerprint; it goes nowhere but to the drive.
    explicit_bzero(digest, sizeof digest);
    if (r != 0) {
        SensorOff();
        return r;
    }
    plat::Sleep(kSettleMs);
    if (SensorOff()) return 0;
    // The user is already registered here, so the fingerprint is erased again to match the failure
    // being reported.
    vsEraseOneUserFP(m_pDriveSymbol, id);
    return STATUS_NO_MATCH;
}

// Makes one capture per placing: fingerDown blocks another until the sensor has been seen empty.
// Only SDK_CAPTURE_MORE resets the failure count, while move and retry answers leave it unchanged.
// With a limit of 3, other errors one to three ask for the finger again and the fourth ends the
// loop with its SDK code.
int CFingerModuleHandle::AddFingerActualOpt(unsigned char& id, char* digest512) {
    LOG_LINE("AddFingerActualOpt Begin..");
    int failures = 0;
    unsigned char progress = 0;
    bool fingerDown = false;
    while (m_bRunning) {
        if (!vsIsFingerOnSensor(m_pDriveSymbol)) {
            fingerDown = false;
            PostFingerEvent(FINGER_EVENT_NO_FINGER, progress);
            plat::Sleep(kSensorPollMs);
            continue;
        }
        if (fingerDown) {
            PostFingerEvent(FINGER_EVENT_STILL_ON, progress);
            plat::Sleep(kSensorPollMs);
            continue;
        }
        fingerDown = true;
        PostFingerEvent(FINGER_EVENT_PLACED, progress);
        int r = vsEnrollNewUser(m_pDriveSymbol, kFingerprintMode, progress, id, digest512, kDigestSize);
        char masked[32];
        // Only the digest's length reaches the log, never its text. The bounded strnlen copes with
        // a buffer filled to the end without a terminator.
        std::snprintf(masked, sizeof masked, "<%zu chars>", strnlen(digest512, kDigestSize));
        LOG_FORMAT("nRet=%d, md5=%s", r, masked);
        if (r == 0) {
            PostFingerEvent(FINGER_EVENT_COMPLETE, 0);
            LOG_LINE("AddFingerActualOpt End");
            return 0;
        }
        if (r == SDK_CAPTURE_MORE) {
            failures = 0;
            PostFingerEvent(FINGER_EVENT_STILL_ON, progress);
        } else if (r == SDK_MOVE_FINGER) {
            PostFingerEvent(FINGER_EVENT_MOVE, progress);
            plat::Sleep(kMovePauseMs);
        } else if (r == SDK_CAPTURE_RETRY) {
            PostFingerEvent(FINGER_EVENT_FAILED, progress);
        } else if (++failures > kMaxFailedCaptures) {
            LOG_LINE("AddFingerActualOpt End");
            return r;
        } else {
            PostFingerEvent(FINGER_EVENT_FAILED, progress);
        }
    }
    LOG_LINE("AddFingerActualOpt End");
    return STATUS_CANCELLED;
}

int CFingerModuleHandle::StoreNewUser(unsigned char id, char* digest) {
    _FingerPrint record{};
    int rc = NameToRecord(m_strUserName, record.name);
    if (rc != 0) return rc;
    record.id = id;
    record.reserved = 0;
    // The record borrows the caller's buffer, which AddFingerSession wipes only after this method
    // has returned.
    record.authText = digest;
    // With no password kept, the SDK gets a null pointer instead of an empty text.
    int r = vsAddNewUser(m_pDriveSymbol, m_szAdminPwd[0] ? m_szAdminPwd : nullptr, record);
    if (r != 0) vsEraseOneUserFP(m_pDriveSymbol, id);
    return r;
}

// Reads users from index 0 until the SDK returns null, at most 128. Each entry is copied before
// its name is converted, so the SDK's own record stays unchanged. Only the pointer list is
// cleared: two refreshes with three users leave three current pointers and six owned records.
int CFingerModuleHandle::RefreshUserList() {
    m_vecUsers.clear();
    for (int index = 0; index < kMaxListIndex; ++index) {
        _FingerPrint* listed = vsListUsers(m_pDriveSymbol, static_cast<signed char>(index));
        if (!listed) break;
        auto record = std::make_unique<_FingerPrint>(*listed);
        RecordNameToAnsi(record->name);
        m_vecUsers.push_back(record.get());
        m_userRecords.push_back(std::move(record));
    }
    return static_cast<int>(m_vecUsers.size());
}

// Copies pointers, not records; the service keeps ownership, and the returned reference is the
// caller's own list.
std::vector<_FingerPrint*>& CFingerModuleHandle::GetUserList(std::vector<_FingerPrint*>& list) {
    RefreshUserList();
    list = m_vecUsers;
    return list;
}

// Returns -1 if the user declines, otherwise the SDK's status. The current list is not changed
// here, so the entry stays in it until the next refresh.
int CFingerModuleHandle::DeleteUser(_FingerPrint* record) {
    record->authText = m_szAdminPwd;
    if (ShowMessageDlg(m_hNotifyWnd, LoadLocalText(u"MessageBoxDeletePrompts").c_str(), MSGDLG_QUESTION, nullptr) !=
        1) {
        return -1;
    }
    SensorOn();
    int r = vsDeleteOneUser(m_pDriveSymbol, *record);
    plat::Sleep(kSettleMs);
    SensorOff();
    return r;
}

int CFingerModuleHandle::RenameUser(_FingerPrint* record) {
    record->authText = m_szAdminPwd;
    char name[kNameBytes] = {};
    if (ShowMessageDlg(m_hNotifyWnd, LoadLocalText(u"MessageBoxRename").c_str(), MSGDLG_RENAME, name) != 1) {
        return -1;
    }
    name[kNameBytes - 1] = 0;
    if (name[0] == 0) {
        plat::MessageBox(nullptr, LoadLocalText(u"MessageBoxNameNull"), LoadLocalText(u"MessageBoxPrompts"),
                         plat::MB_OK);
        return -1;
    }
    std::vector<_FingerPrint*> list;
    // This refreshes the list, so the record passed in is no longer among the current pointers but
    // stays valid through m_userRecords. The comparison covers the whole field and relies on zero
    // padding on both sides. The record's own current name is listed too, so entering it again is
    // refused.
    for (const _FingerPrint* listed : GetUserList(list)) {
        if (std::memcmp(listed->name, name, kNameBytes) == 0) {
            plat::MessageBox(nullptr, LoadLocalText(u"MessageBoxNameAlreadyExist"), LoadLocalText(u"MessageBoxPrompts"),
                             plat::MB_OK);
            return -1;
        }
    }
    // Converted aside so that a failed conversion leaves the record's name as it was. Afterwards
    // the record holds UTF-16LE, not the ANSI text of a listed one.
    uint8_t converted[kNameBytes] = {};
    int rc = NameToRecord(name, converted);
    if (rc != 0) return rc;
    std::memcpy(record->name, converted, kNameBytes);
    return vsEditOneUser(m_pDriveSymbol, *record);
}
