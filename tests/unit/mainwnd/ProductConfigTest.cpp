/*
 * Checks that IsAcceptedProduct takes only exact model and vendor pairs, feeding it device records
 * built from plain strings.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mainwnd/ProductConfig.h"

namespace {

_device_infomation Record(const char* model, const char* vendor) {
    _device_infomation info;
    std::memset(&info, 0, sizeof info);
    // Copies at most the size of the field. A shorter text is followed by the zeros set above,
    // while one that reaches the size fills the field and leaves no terminator, which the case of
    // 64 letters relies on.
    std::memcpy(info.model, model, std::min(std::strlen(model), sizeof info.model));
    std::memcpy(info.vendor, vendor, std::min(std::strlen(vendor), sizeof info.vendor));
    return info;
}

TEST(ProductConfigTest, ModelAndVendorMustMatchExactly) {
    const std::string longName(64, 'K');
    struct Case {
        std::string model, vendor;
        bool accepted;
    };
    const Case cases[] = {
        {"KS-FP4 Secure", "ORVEX", true},
        {"KS-FP2 Secure", "ORVEX", true},
        {"KS-FP4 Secure", "Orvex", false},
        {"ks-fp4 secure", "ORVEX", false},
        {"KS-FP4 Secure ", "ORVEX", false},
        {"KS-FP4", "ORVEX", false},
        {"KS-FP4 Secure", "ORVEX Ltd", false},
        {"", "", false},
        // A field that fills its array has no terminator to stop at.
        {longName, "ORVEX", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAcceptedProduct(Record(c.model.c_str(), c.vendor.c_str())), c.accepted)
            << c.model << " / " << c.vendor;
    }
}

}  // namespace
