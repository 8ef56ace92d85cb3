#pragma once
// The products this client serves: a drive whose information record names another model
// or vendor is refused at start-up.

#include <cstring>

#include "device/ovFPDll.h"

inline constexpr const char* kAcceptedModels[] = {SDK_MODEL_KS_FP2, SDK_MODEL_KS_FP4};
inline constexpr const char* kAcceptedVendor = SDK_VENDOR_ORVEX;

// The record's fields need not be terminated; a field that fills its array is compared
// as it stands.
inline bool IsAcceptedField(const char (&field)[64], const char* accepted) {
    size_t length = strnlen(field, sizeof field);
    return length == std::strlen(accepted) && std::memcmp(field, accepted, length) == 0;
}

inline bool IsAcceptedProduct(const _device_infomation& info) {
    bool model = false;
    for (const char* accepted : kAcceptedModels) model = model || IsAcceptedField(info.model, accepted);
    return model && IsAcceptedField(info.vendor, kAcceptedVendor);
}
