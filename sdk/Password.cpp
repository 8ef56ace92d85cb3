// The administrator password. A correct password opens the private partition until the
// drive is pulled out; while it is open the drive hands its password back.

#include <cstring>

#include "device/ovFPDll.h"
#include "platform/time.h"
#include "sdk/SdkSupport.h"
#include "sim/MachineRules.h"

namespace {

// Waited out before the locked update starts, so other users of the machine state aren't blocked
// meanwhile.
constexpr uint32_t kPasswordCheckMs = 100;

}  // namespace

extern "C" {

// Sets a first password; a drive that has one answers SDK_PASSWORD_EXISTS and must go through
// vsChangePassword. The text may have 1 to 31 bytes: an empty string is refused because an empty
// stored password means that the drive has none.
int vsCreatePassword(const char* path, char* password) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    const sdk::PasswordCopy given = sdk::PasswordText(password);
    if (!given.text || given.text->empty()) return SDK_INVALID_PARAMETER;
    return sdk::ChangeDrive(path, [&](sim::Machine& m, sim::Drive& d, bool& keep) {
        if (!d.password.empty()) {
            keep = false;
            return SDK_PASSWORD_EXISTS;
        }
        d.password = *given.text;
        d.failCount = 0;
        // Whoever just set the password is the administrator.
        sim::UnlockDrive(m, d);
        return SDK_OK;
    });
}

// Compares the text with the stored password and unlocks the drive on a match. A wrong password
// clears keep, so nothing is stored for it.
int vsVerifyPassword(const char* path, char* password) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    const sdk::PasswordCopy given = sdk::PasswordText(password);
    if (!given.text) return SDK_INVALID_PARAMETER;
    plat::Sleep(kPasswordCheckMs);
    return sdk::ChangeDrive(path, [&](sim::Machine& m, sim::Drive& d, bool& keep) {
        // The first test matters for empty input: without it, an empty text would equal the empty
        // password of a drive that has none and unlock it.
        if (d.password.empty() || *given.text != d.password) {
            keep = false;
            return SDK_WRONG_PASSWORD;
        }
        sim::UnlockDrive(m, d);
        return SDK_OK;
    });
}

// The caller's buffer must hold 32 bytes, as CopyText fills all of them. On failure without a
// scripted answer the buffer stays untouched.
int vsGetPassWord(const char* path, char* out) {
    if (auto f = sdk::Fault(__func__)) {
        if (auto v = sdk::Output(*f, "password"); v && out) sdk::CopyText(out, 32, *v);
        return static_cast<int>(f->result);
    }
    if (!out) return SDK_INVALID_PARAMETER;
    return sdk::ReadDrive(path, [&](const sim::Machine&, const sim::Drive& d) {
        if (!d.unlocked) return SDK_NOT_UNLOCKED;
        sdk::CopyText(out, 32, d.password);
        return SDK_OK;
    });
}

// Needs the current password even while the drive is unlocked. An unterminated old password gives
// SDK_INVALID_PARAMETER, whereas a null one gets past the first check and ends as
// SDK_WRONG_PASSWORD, as does a drive without a password.
int vsChangePassword(const char* path, char* oldPassword, char* newPassword) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    const sdk::PasswordCopy next = sdk::PasswordText(newPassword);
    if (!next.text || next.text->empty() || (oldPassword && !sdk::PasswordText(oldPassword).text))
        return SDK_INVALID_PARAMETER;
    return sdk::ChangeDrive(path, [&](sim::Machine&, sim::Drive& d, bool& keep) {
        if (int r = sdk::RequireAdminPassword(d, oldPassword); r != SDK_OK) {
            keep = false;
            return r;
        }
        d.password = *next.text;
        return SDK_OK;
    });
}

// Ends the session: the drive forgets the password it was opened with and locks.
int vsClearPassword(const char* path, char* zeros) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    static const char kZeros[32] = {};
    // The comparison covers 32 bytes, so the caller must pass a buffer of at least that size, not
    // just a short string.
    if (!zeros || std::memcmp(zeros, kZeros, sizeof kZeros) != 0) return SDK_INVALID_PARAMETER;
    return sdk::ChangeDrive(path, [](sim::Machine&, sim::Drive& d, bool&) {
        sim::LockDrive(d);
        return SDK_OK;
    });
}

}  // extern "C"
