// Enrolled fingerprints: storing a finished enrollment, listing, renaming, deleting.

#include <cstring>
#include <mutex>

#include "device/ovFPDll.h"
#include "sdk/SdkSupport.h"

namespace {

// vsListUsers hands out this record; it stays valid until the next list call.
struct ListedUser {
    // Held while the shared record is filled, so two list calls can't mix their fields. It doesn't
    // cover the caller's later reading.
    std::mutex mutex;
    _FingerPrint record{};
};

// Not freed, so a pointer handed out earlier stays valid memory up to process exit.
ListedUser& Listed() {
    static auto* listed = new ListedUser;
    return *listed;
}

// The result points into d.fingers, so adding or erasing a fingerprint can invalidate it.
sim::Fingerprint* FindUser(sim::Drive& d, uint8_t id) {
    for (sim::Fingerprint& f : d.fingers)
        if (f.id == id) return &f;
    return nullptr;
}

bool EraseUser(sim::Drive& d, uint8_t id) {
    for (auto it = d.fingers.begin(); it != d.fingers.end(); ++it) {
        if (it->id == id) {
            // Erasing invalidates the iterator, so the loop must end here.
            d.fingers.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

// Turns the finished enrollment into a stored fingerprint. Here user.authText carries the digest
// from vsEnrollNewUser, while the administrator password is a separate argument.
int vsAddNewUser(const char* path, char* adminPassword, _FingerPrint user) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    return sdk::ChangeDrive(path, [&](sim::Machine&, sim::Drive& d, bool& keep) {
        keep = false;
        if (int r = sdk::CheckAdminPassword(d, adminPassword); r != SDK_OK) return r;
        if (!d.enrollment || !d.enrollment->complete() || d.enrollment->id != user.id) return SDK_NO_SUCH_USER;
        // The digest proves the caller finished this enrollment.
        if (!user.authText || d.enrollment->digest != std::string(user.authText, strnlen(user.authText, 512)))
            return SDK_INVALID_PARAMETER;
        // Enrollment checked for room when it began, but the list may have filled since.
        if (d.fingers.size() >= static_cast<size_t>(sim::kMaxFingerprints)) return SDK_USERS_FULL;
        sim::Fingerprint stored;
        stored.id = user.id;
        // Copies the whole fixed-size name, including whatever follows its terminator.
        std::memcpy(stored.name.data(), user.name, stored.name.size());
        stored.templ = d.enrollment->templ;
        d.fingers.push_back(stored);
        // The enrollment is used up, so repeating the call gives SDK_NO_SUCH_USER instead of a
        // second entry.
        d.enrollment.reset();
        keep = true;
        return SDK_OK;
    });
}

int vsEraseOneUserFP(const char* path, unsigned char id) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    return sdk::ChangeDrive(path, [id](sim::Machine&, sim::Drive& d, bool& keep) {
        // A finished but unstored enrollment is found first, so a caller can abandon it by id.
        // Otherwise the id is looked up among the stored fingerprints.
        if (d.enrollment && d.enrollment->complete() && d.enrollment->id == id) {
            d.enrollment.reset();
            return SDK_OK;
        }
        if (EraseUser(d, id)) return SDK_OK;
        keep = false;
        return SDK_NO_SUCH_USER;
    });
}

// The index is a position, not a fingerprint id: with three stored, 0 to 2 give a record and 3
// gives null, so callers can count up until null. Deleting an entry moves the later ones down.
_FingerPrint* vsListUsers(const char* path, signed char index) {
    // Only a scripted result of 0 forces null; with other results the real list is read.
    if (auto f = sdk::Fault(__func__); f && f->result == 0) return nullptr;
    std::lock_guard lock(Listed().mutex);
    _FingerPrint& record = Listed().record;
    int r = sdk::ReadDrive(path, [&](const sim::Machine&, const sim::Drive& d) {
        if (index < 0 || static_cast<size_t>(index) >= d.fingers.size()) return SDK_NO_SUCH_USER;
        const sim::Fingerprint& f = d.fingers[static_cast<size_t>(index)];
        std::memset(&record, 0, sizeof record);
        record.id = f.id;
        std::memcpy(record.name, f.name.data(), sizeof record.name);
        record.authText = nullptr;
        return SDK_OK;
    });
    return r == SDK_OK ? &record : nullptr;
}

// The record names the fingerprint by id; its name is the caller's own text.
int vsDeleteOneUser(const char* path, _FingerPrint user) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    return sdk::ChangeDrive(path, [&](sim::Machine&, sim::Drive& d, bool& keep) {
        keep = false;
        // In this call authText holds the administrator password, not a digest, and it is required
        // even while the drive is unlocked.
        if (int r = sdk::RequireAdminPassword(d, user.authText); r != SDK_OK) return r;
        if (!EraseUser(d, user.id)) return SDK_NO_SUCH_USER;
        keep = true;
        return SDK_OK;
    });
}

// Replaces the name only; id and template stay, so the finger still matches. As in
// vsDeleteOneUser, authText carries the administrator password.
int vsEditOneUser(const char* path, _FingerPrint user) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    return sdk::ChangeDrive(path, [&](sim::Machine&, sim::Drive& d, bool& keep) {
        keep = false;
        if (int r = sdk::RequireAdminPassword(d, user.authText); r != SDK_OK) return r;
        sim::Fingerprint* f = FindUser(d, user.id);
        if (!f) return SDK_NO_SUCH_USER;
        std::memcpy(f->name.data(), user.name, f->name.size());
        keep = true;
        return SDK_OK;
    });
}

}  // extern "C"
