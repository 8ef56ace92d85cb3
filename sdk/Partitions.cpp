// Repartitioning and formatting the two volumes of a drive.

#include "device/ovFPDll.h"
#include "platform/time.h"
#include "sdk/SdkSupport.h"
#include "sim/MachineRules.h"

extern "C" {

// Asks for a scripted answer first, then converts both labels and waits before it opens the locked
// update, so the update isn't held open during the wait. A wrong or missing administrator password
// ends the call before any volume is touched.
int vsCreateHiddenPartition(const char* path, int64_t bytes, char* adminPassword, _patitionsFileSystemParameters params,
                            bool reformat, unsigned char mode) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    (void)reformat;
    (void)mode;
    std::string publicLabel = sdk::LabelText(params.publicLabel);
    std::string privateLabel = sdk::LabelText(params.privateLabel);
    plat::Sleep(sdk::kFormatMs);
    return sdk::ChangeDrive(path, [&](sim::Machine&, sim::Drive& d, bool& keep) {
        keep = false;
        if (int r = sdk::CheckAdminPassword(d, adminPassword); r != SDK_OK) return r;
        // Repartition works on a copy, and the drive gets the result only when the call succeeded,
        // so refused sizes or file systems can't leave it half divided.
        sim::Drive changed = d;
        if (!sim::Repartition(changed, bytes, publicLabel, params.publicFileSystem, privateLabel,
                              params.privateFileSystem))
            return SDK_INVALID_PARAMETER;
        d = changed;
        keep = true;
        return SDK_OK;
    });
}

// Type 1 is the single value accepted; others fail before the wait. It takes no password and
// depends on the drive being unlocked.
int vsFormatAllPartitions(const char* path, _partitionType type, _patitionsFileSystemParameters params) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    if (type != 1) return SDK_INVALID_PARAMETER;
    std::string publicLabel = sdk::LabelText(params.publicLabel);
    std::string privateLabel = sdk::LabelText(params.privateLabel);
    plat::Sleep(sdk::kFormatMs);
    return sdk::ChangeDrive(path, [&](sim::Machine&, sim::Drive& d, bool& keep) {
        keep = false;
        // The private volume can be written only while it is open.
        if (!d.unlocked) return SDK_NOT_UNLOCKED;
        sim::Drive changed = d;
        // The public volume goes first, and a failure there skips the private one. Either failure
        // drops the copy, so the drive keeps both volumes as they were.
        if (!sim::FormatVolume(changed.publicVolume, publicLabel, params.publicFileSystem) ||
            !sim::FormatVolume(changed.privateVolume, privateLabel, params.privateFileSystem))
            return SDK_NOT_READY;
        d = changed;
        keep = true;
        return SDK_OK;
    });
}

}  // extern "C"
