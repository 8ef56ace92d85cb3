#include <string>

#include <gtest/gtest.h>

#include "app/name_characters.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;

TEST(NameCharacters, KeepWhatTheSystemCodePageStores) {
    struct Case {
        const char* acp;
        std::u16string kept;
        std::u16string refused;
    } cases[] = {
        // What no code page changes: ASCII letters and digits only, never Latin-1.
        {"1252", u"09AZaz", u" !/:@[`{~\u00e9\u00ff"},
        {"936", u"09AZaz", u" !/:@[`{~\u00e9\u00ff"},
        // From U+0100 on, what the code page has; an emoji is two halves of nothing.
        {"1252", u"\u0152\u0160\u20ac\u2122", u"\u0100\u5f20\u4e09\u3042\U0001F600"},
        {"936", u"\u5f20\u4e09\u4e00\u9f99\u3042", u"\u0152\u0100\U0001F600"},
        {"932", u"\u3042\u30a2\u5f35", u"\u0152\u5f20"},
        {"1251", u"\u0416\u0451", u"\u5f20\u0100"},
    };
    for (const Case& c : cases) {
        ScopedEnv acp("TESSALY_ACP", c.acp);
        for (char16_t ch : c.kept) EXPECT_TRUE(IsNameCharacter(ch)) << c.acp << " U+" << std::hex << int(ch);
        for (char16_t ch : c.refused) EXPECT_FALSE(IsNameCharacter(ch)) << c.acp << " U+" << std::hex << int(ch);
    }
}
