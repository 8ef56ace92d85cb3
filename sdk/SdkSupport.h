#pragma once
// What every SDK entry point shares: the scripted faults, finding the drive a path
// names, and copying texts into the caller's fixed buffers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sim/Machine.h"
#include "sim/MachineStore.h"

namespace sdk {

// The scripted answer for this call, if one is queued (a "pass" answer is none). Every
// entry point asks first; the machine it reads for that is the one the call's first
// read of the drive (ReadDrive, CallMachine) works on, so a call reads the state once.
std::optional<sim::FaultAnswer> Fault(const char* function);

// The machine for this call: the one Fault read just before, else read now. Null when
// it cannot be read, with the failure in *result.
std::shared_ptr<const sim::Machine> CallMachine(sim::StoreResult* result = nullptr);

// An output of a scripted answer, when it sets one.
std::optional<std::string> Output(const sim::FaultAnswer& answer, const char* name);
std::optional<int64_t> NumberOutput(const sim::FaultAnswer& answer, const char* name);

// Runs work on the attached drive that path names, on a snapshot (read) or inside one
// locked update (change; its changes are stored unless work clears keep). Returns work's
// result, or SDK_NOT_READY (state unreadable), SDK_NO_DEVICE (no such attached drive),
// SDK_INVALID_PARAMETER (null path).
using DriveWork = std::function<int(const sim::Machine&, const sim::Drive&)>;
using DriveChange = std::function<int(sim::Machine&, sim::Drive&, bool& keep)>;
int ReadDrive(const char* path, const DriveWork& work);
int ChangeDrive(const char* path, const DriveChange& work);

// The drive vsInitFP opened last in this process.
void SetOpenedDrive(const std::string& identity);
std::string OpenedDrive();

// Copies text zero-padded into a buffer of size bytes, always terminated.
void CopyText(char* buffer, size_t size, const std::string& text);

// A password copied from the caller's 32-byte buffer (no text when it holds no
// terminator); the copy is wiped when it goes.
struct PasswordCopy {
    std::optional<std::string> text;
    ~PasswordCopy();
};
PasswordCopy PasswordText(const char* buffer);

// The administrator password check: a given password must be the drive's; a missing one
// passes on a drive without password or while the drive is unlocked.
int CheckAdminPassword(const sim::Drive& drive, const char* password);
// Strict form: the drive's password must be set and given.
int RequireAdminPassword(const sim::Drive& drive, const char* password);

// A label from the caller's ANSI text, as the machine keeps it (UTF-8).
std::string LabelText(const char* ansi);

// Nominal durations of the drive's own work.
inline constexpr uint32_t kCaptureMs = 300;
inline constexpr uint32_t kMatchMs = 500;
inline constexpr uint32_t kFormatMs = 500;

}  // namespace sdk
