#pragma once
// Names of parameterised test cases, from the words of the cases' own names.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace test_support {

// "a wrong password, twice" gives "AWrongPasswordTwice": the letters and digits, each
// word begun in upper case, as test names may hold nothing else.
inline std::string TestNameOf(std::string_view words) {
    std::string name;
    bool wordStart = true;
    for (char c : words) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            wordStart = true;
            continue;
        }
        name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        wordStart = false;
    }
    return name;
}

// For INSTANTIATE_TEST_SUITE_P: each case named by its member `name`.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return TestNameOf(info.param.name);
    }
};

}  // namespace test_support
