/*
 * Checks that names go from UTF-8 into the 26-byte UTF-16 field and back, unchanged unless cut or
 * repaired.
 */
#include <gtest/gtest.h>

#include "sim/Utf16Names.h"

namespace {

TEST(Utf16Names, EncodeAsTheRecordHoldsThem) {
    struct Case {
        std::string utf8;
        std::u16string units;  // what the 26 bytes hold, up to the first zero unit
        std::string back;
    };
    // Sixteen letters are cut to 13 units, the emoji takes two units as a surrogate pair, and the
    // invalid byte 0xff turns into U+FFFD.
    const std::vector<Case> cases{
        {"admin", u"admin", "admin"},
        {"\xe7\xae\xa1\xe7\x90\x86\xe5\x91\x98", u"\u7ba1\u7406\u5458", "\xe7\xae\xa1\xe7\x90\x86\xe5\x91\x98"},
        {"abcdefghijklmnop", u"abcdefghijklm", "abcdefghijklm"},
        {"\xf0\x9f\x98\x80!", u"\xd83d\xde00!", "\xf0\x9f\x98\x80!"},
        {"a\xffz", u"a\xfffdz", "a\xef\xbf\xbdz"},
        {"", u"", ""},
    };
    for (const Case& c : cases) {
        sim::NameBytes name = sim::NameFromUtf8(c.utf8);
        std::u16string units;
        for (size_t i = 0; i < name.size(); i += 2) {
            char16_t u = static_cast<char16_t>(name[i] | name[i + 1] << 8);
            // A name that fills all 13 units has no zero, so the loop bound ends it.
            if (u == 0) break;
            units += u;
        }
        EXPECT_EQ(units, c.units) << c.utf8;
        EXPECT_EQ(sim::NameToUtf8(name), c.back) << c.utf8;
    }
}

}  // namespace
