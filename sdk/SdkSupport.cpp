/*
 * Connects the SDK entry points to the stored machine state. Fault reads a snapshot and keeps it
 * for the thread; ReadDrive then works on that snapshot, while ChangeDrive drops it and runs its
 * work inside UpdateMachine on current state. Both turn store failures into SDK codes. The rest
 * converts between the caller's raw buffers and strings, applies the two forms of the password
 * check, and keeps the identity of the opened drive behind a mutex.
 */
#include "sdk/SdkSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "device/ovFPDll.h"
#include "platform/codepage.h"
#include "platform/secure_zero.h"
#include "sim/Devices.h"
#include "sim/MachineRules.h"
#include "sim/MachineStore.h"

namespace sdk {
namespace {

// Allocated once and not freed, so the mutex stays usable while static objects are destroyed at
// exit.
std::mutex& OpenedMutex() {
    static auto* m = new std::mutex;
    return *m;
}

// Hold OpenedMutex for every access; the reference itself gives no protection.
std::string& OpenedIdentity() {
    static auto* identity = new std::string;
    return *identity;
}

int StoreFailure(const sim::StoreResult& r) {
    return r.status == sim::StoreStatus::Refused ? SDK_NO_DEVICE : SDK_NOT_READY;
}

// What this thread's entry point found while it looked for its scripted answer; taken by
// its first read of the drive.
thread_local std::shared_ptr<const sim::Machine> t_callMachine;

}  // namespace

// A pass answer uses up its place in the queue but returns nothing, so that call runs normally: a
// queue of pass, then an error, makes the second call fail.
std::optional<sim::FaultAnswer> Fault(const char* function) {
    t_callMachine = sim::ReadMachineShared();
    if (!t_callMachine) return std::nullopt;
    auto queued = t_callMachine->faults.find(function);
    if (queued == t_callMachine->faults.end() || queued->second.empty()) return std::nullopt;
    // Taking the answer changes the machine, so the snapshot is out of date; the next read must
    // fetch a new one.
    t_callMachine.reset();
    sim::FaultAnswer answer;
    if (!sim::TakeFault(function, answer) || answer.pass) return std::nullopt;
    return answer;
}

// The exchange empties the slot, so a second read in the same call sees fresh state. *result is
// written only on the path that reads anew.
std::shared_ptr<const sim::Machine> CallMachine(sim::StoreResult* result) {
    if (std::shared_ptr<const sim::Machine> machine = std::exchange(t_callMachine, nullptr)) return machine;
    return sim::ReadMachineShared(result);
}

std::optional<std::string> Output(const sim::FaultAnswer& answer, const char* name) {
    auto it = answer.outputs.find(name);
    if (it == answer.outputs.end()) return std::nullopt;
    return it->second;
}

std::optional<int64_t> NumberOutput(const sim::FaultAnswer& answer, const char* name) {
    auto text = Output(answer, name);
    if (!text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts "16", "0x10" and "020" for the same number. Empty text, trailing characters
    // such as "16x" and values out of range give no number.
    long long v = std::strtoll(text->c_str(), &end, 0);
    if (errno || *end || end == text->c_str()) return std::nullopt;
    return v;
}

int ReadDrive(const char* path, const DriveWork& work) {
    sim::StoreResult r;
    // Taken before the path check so that a null path doesn't leave the snapshot held by the
    // thread.
    std::shared_ptr<const sim::Machine> machine = CallMachine(&r);
    if (!path) return SDK_INVALID_PARAMETER;
    if (!machine) return StoreFailure(r);
    const sim::Drive* drive = sim::DriveOfPath(*machine, path);
    if (!drive || !drive->attached) return SDK_NO_DEVICE;
    return work(*machine, *drive);
}

int ChangeDrive(const char* path, const DriveChange& work) {
    t_callMachine.reset();  // changed under the lock, from the state as it is then
    if (!path) return SDK_INVALID_PARAMETER;
    int result = SDK_NO_DEVICE;
    sim::StoreResult r = sim::UpdateMachine([&](sim::Machine& m) {
        sim::Drive* drive = sim::DriveOfPath(m, path);
        if (!drive || !drive->attached) {
            result = SDK_NO_DEVICE;
            return false;
        }
        // Changes are stored by default, even when work returns an error code; work must clear
        // keep itself to discard them.
        bool keep = true;
        result = work(m, *drive, keep);
        return keep;
    });
    return r.ok() ? result : StoreFailure(r);
}

void SetOpenedDrive(const std::string& identity) {
    std::lock_guard lock(OpenedMutex());
    OpenedIdentity() = identity;
}

std::string OpenedDrive() {
    std::lock_guard lock(OpenedMutex());
    return OpenedIdentity();
}

// Text that doesn't fit is cut: a 32-byte buffer takes at most 31 bytes of it.
void CopyText(char* buffer, size_t size, const std::string& text) {
    if (!buffer || size == 0) return;
    std::memset(buffer, 0, size);
    std::memcpy(buffer, text.data(), std::min(text.size(), size - 1));
}

PasswordCopy::~PasswordCopy() {
    if (text) plat::SecureZeroString(*text);
}

PasswordCopy PasswordText(const char* buffer) {
    if (!buffer) return {};
    size_t length = strnlen(buffer, 32);
    // No terminator within 32 bytes means no password, so the longest one has 31 bytes. Null gives
    // the same empty result.
    if (length == 32) return {};
    return {std::string(buffer, length)};
}

int CheckAdminPassword(const sim::Drive& drive, const char* password) {
    const PasswordCopy given = PasswordText(password);
    // PasswordText answers null and unterminated input alike; testing the pointer tells a missing
    // password from a malformed one.
    if (password && !given.text) return SDK_INVALID_PARAMETER;
    // A non-empty password must match even on an unlocked drive, and fails on a drive without one.
    // An empty string falls through and counts as missing.
    if (given.text && !given.text->empty()) return *given.text == drive.password ? SDK_OK : SDK_WRONG_PASSWORD;
    if (drive.password.empty() || drive.unlocked) return SDK_OK;
    return SDK_NOT_UNLOCKED;
}

int RequireAdminPassword(const sim::Drive& drive, const char* password) {
    const PasswordCopy given = PasswordText(password);
    if (drive.password.empty() || !given.text || *given.text != drive.password) return SDK_WRONG_PASSWORD;
    return SDK_OK;
}

std::string LabelText(const char* ansi) {
    if (!ansi) return {};
    // Reads at most 64 bytes, so a label that fills them needs no terminator. The text goes
    // through UTF-16 to reach UTF-8.
    std::u16string wide = plat::MultiByteToWide(plat::CP_ACP, std::string_view(ansi, strnlen(ansi, 64)));
    return plat::WideToMultiByte(plat::CP_UTF8, wide);
}

}  // namespace sdk
