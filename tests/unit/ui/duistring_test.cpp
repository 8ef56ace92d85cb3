/*
 * Two table-driven tests pin down what ui::CDuiString returns. The first runs a small function for
 * each row and compares the UTF-16 text it ends with; the second compares whole numbers such as
 * positions, lengths and comparison results. Both loop over their table with non-fatal checks that
 * print the row's label, so one wrong row does not hide the ones after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/DuiString.h"

using ui::CDuiString;

namespace {

// A row holds a function rather than a finished string because many operations change the string
// in place and need several statements. Each run builds its own string, so rows cannot affect each
// other and their order is free.
struct StringCase {
    const char* what;
    std::function<std::u16string()> run;
    std::u16string expected;
};

// The rows fix the edges as well as the plain cases. Counts are cut to the text: Left(99) of three
// characters gives all three and Left(-1) gives none. Delete removes one character when no count
// is given, stops at the end for Delete(2, 9), and changes nothing at index 3 of "abc" or at -1.
// In Format, %s takes UTF-16 text and %hs narrow text, and a null pointer prints as (null), while
// constructing from null gives an empty string.
TEST(DuiString, OperationsGiveTheTextOfTheOriginal) {
    // clang-format off
    const StringCase cases[] = {
        {"construct from part", [] { return CDuiString(u"abcdef", 3).str(); }, u"abc"},
        {"null is empty", [] { return CDuiString(static_cast<const char16_t*>(nullptr)).str(); }, u""},
        {"concatenate", [] { return (CDuiString(u"ab") + u"cd" + CDuiString(u"ef")).str(); }, u"abcdef"},
        {"append char", [] { CDuiString s(u"ab"); s += u'c'; return s.str(); }, u"abc"},
        {"assign", [] { CDuiString s(u"old"); s = u"new"; return s.str(); }, u"new"},
        {"lower ascii and latin-1", [] { CDuiString s(u"AbC_ÄÖ中"); s.MakeLower(); return s.str(); }, u"abc_äö中"},
        {"upper", [] { CDuiString s(u"btn_ok"); s.MakeUpper(); return s.str(); }, u"BTN_OK"},
        {"left", [] { return CDuiString(u"btn_listitem_more").Left(13).str(); }, u"btn_listitem_"},
        {"left beyond the end", [] { return CDuiString(u"abc").Left(99).str(); }, u"abc"},
        {"left negative", [] { return CDuiString(u"abc").Left(-1).str(); }, u""},
        {"right", [] { return CDuiString(u"abcdef").Right(2).str(); }, u"ef"},
        {"right beyond the start", [] { return CDuiString(u"abc").Right(5).str(); }, u"abc"},
        {"mid", [] { return CDuiString(u"abcdef").Mid(2, 3).str(); }, u"cde"},
        {"replace all", [] { CDuiString s(u"a-b-c"); s.Replace(u"-", u"+-"); return s.str(); }, u"a+-b+-c"},
        {"delete one", [] { CDuiString s(u"ab-c"); s.Delete(2); return s.str(); }, u"abc"},
        {"delete past the end", [] { CDuiString s(u"abcd"); s.Delete(2, 9); return s.str(); }, u"ab"},
        {"delete outside", [] { CDuiString s(u"abc"); s.Delete(3); s.Delete(-1); s.Delete(0, 0); return s.str(); }, u"abc"},
        {"secure empty", [] { CDuiString s(u"Wq4zKx9"); s.SecureEmpty(); return s.str(); }, u""},
        {"format %s %d", [] { CDuiString s; s.Format(u"%s=%d", u"ErrorCode", -101); return s.str(); }, u"ErrorCode=-101"},
        {"format %s:%d %s", [] { CDuiString s; s.Format(u"%s:%d %s", u"剩余", 5, u"次"); return s.str(); }, u"剩余:5 次"},
        {"format %.2lf%s", [] { CDuiString s; s.Format(u"%.2lf%s", 32.0, u"GB"); return s.str(); }, u"32.00GB"},
        {"format %lld", [] { CDuiString s; s.Format(u"%lld", 68719476736LL); return s.str(); }, u"68719476736"},
        {"format %ld %x %X", [] { CDuiString s; s.Format(u"%ld %x %X", -7L, 255u, 0xABCu); return s.str(); }, u"-7 ff ABC"},
        {"format width and pad", [] { CDuiString s; s.Format(u"[%5s|%-4d|%03d]", u"ab", 7, 5); return s.str(); }, u"[   ab|7   |005]"},
        {"format precision on text", [] { CDuiString s; s.Format(u"%.3s", u"abcdef"); return s.str(); }, u"abc"},
        {"format char and percent", [] { CDuiString s; s.Format(u"%c%%", u'中'); return s.str(); }, u"中%"},
        {"format narrow text", [] { CDuiString s; s.Format(u"%hs", "ansi"); return s.str(); }, u"ansi"},
        {"format null text", [] { CDuiString s; s.Format(u"%s", static_cast<const char16_t*>(nullptr)); return s.str(); }, u"(null)"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;
}

// Underscores stand at 3 and 12 in the 19 characters of s, so Find from index 4 passes the first
// and meets the second, the same one ReverseFind reaches. Index 19 is just past the end and reads
// as 0 instead of failing.
TEST(DuiString, ComparisonsAndSearches) {
    const CDuiString s(u"btn_listitem_delete");
    // Every result is held as an int so that one table serves all rows: characters by their code,
    // truth values as 1 or 0. Compare must give exactly -1, 0 or 1, while the row for differing
    // text without case only fixes the sign of the result.
    struct Case {
        const char* what;
        int got;
        int expected;
    } cases[] = {
        {"compare equal", CDuiString(u"abc").Compare(u"abc"), 0},
        {"compare less", CDuiString(u"abc").Compare(u"abd"), -1},
        {"compare greater", CDuiString(u"abd").Compare(u"abc"), 1},
        {"compare with null", CDuiString(u"").Compare(nullptr), 0},
        {"no case", CDuiString(u"Confirm_BTN").CompareNoCase(u"confirm_btn"), 0},
        {"no case differs", CDuiString(u"abc").CompareNoCase(u"ABD") < 0 ? -1 : 1, -1},
        {"find prefix at 0", s.Find(u"btn_listitem_"), 0},
        {"find later", CDuiString(u"x_btn_listitem_").Find(u"btn_listitem_"), 2},
        {"find missing", s.Find(u"rename"), -1},
        {"find char from", s.Find(u'_', 4), 12},
        {"reverse find", s.ReverseFind(u'_'), 12},
        {"length", s.GetLength(), 19},
        {"at", s.GetAt(0), u'b'},
        {"at out of range", s.GetAt(19), 0},
        {"empty", CDuiString().IsEmpty() ? 1 : 0, 1},
        {"not empty", s.IsEmpty() ? 1 : 0, 0},
    };
    // The calls have already run while the table was being filled; this loop only compares.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // The rows above see positions, the length and single characters; this checks the whole text.
    EXPECT_EQ(std::u16string(s.GetData()), u"btn_listitem_delete");
}

}  // namespace
