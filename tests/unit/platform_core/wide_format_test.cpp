/*
 * Runs the wide printf-style formatter under two sets of rules. The first test gives each format
 * to both sets and expects the same text, which pins down what the rules must not change. The
 * second covers the three points where they do differ: how narrow text is decoded, whether I64 is
 * a length, and whether %n takes an argument. Both go through one variadic helper that hands its
 * arguments on as a va_list.
 */
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/wide_format.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;

namespace {

// The two sets of rules the client's callers use: fixed buffers and the toolkit's string.
constexpr plat::WideFormatRules kAnsiRules{
    .narrowCodePage = plat::CP_ACP, .int64Length = false, .countTakesPointer = false};
// Differs from the ANSI set in all three fields, so a result that is equal under both depends on
// none of them.
constexpr plat::WideFormatRules kUtf8Rules{
    .narrowCodePage = plat::CP_UTF8, .int64Length = true, .countTakesPointer = true};

// The format has to stay the last named parameter, since va_start finds the arguments after it.
// Small types are promoted on the way: a char16_t arrives as an int.
std::u16string Format(const plat::WideFormatRules& rules, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string text = plat::FormatWide(rules, format, args);
    va_end(args);
    return text;
}

using Formatting = std::u16string (*)(const plat::WideFormatRules&);

// A typed null, so that the argument passed through the ellipsis has the pointer type that the
// conversion reads.
constexpr const char16_t* kNoText = nullptr;
constexpr const char* kNoNarrowText = nullptr;

}  // namespace

TEST(WideFormat, ReadsConversionsAlikeWhateverTheRules) {
    struct Case {
        const char* what;
        // A function rather than a finished string, because each row is formatted once per set of
        // rules. The lambdas must capture nothing, or they would not convert to this pointer.
        Formatting run;
        std::u16string expected;
    } cases[] = {
        {"flags, width and precision",
         [](auto& r) {
             // Precision 2 cuts xyz to xy, the space flag fills the place of a plus sign, and #
             // puts a 0 before octal 10 and 0X before FF.
             return Format(r, u"[%5s|%-4d|%04x|%.2s|%+d|% d|%#o|%#X]", u"ab", -7, 255u, u"xyz", 3, 4, 8u, 255u);
         },
         u"[   ab|-7  |00ff|xy|+3| 4|010|0XFF]"},
        {"a * width, negative for the left, and a * precision",
         [](auto& r) { return Format(r, u"%*d|%-*d|%*d|%.*s", 4, 12, 4, 5, -4, 6, 2, u"abc"); }, u"  12|5   |6   |ab"},
        {"integer lengths",
         [](auto& r) {
             // The short lengths cut the promoted int down: 300 - 256 = 44 for hh, and 70000 -
             // 65536 = 4464 for h.
             return Format(r, u"%hhd %hd %ld %lld %zu %jd %hhu %hu %lx", 300, 70000, -7L, -9000000000LL, size_t{42},
                           intmax_t{-1}, 300u, 70000u, 0xABCDEF012UL);
         },
         u"44 4464 -7 -9000000000 42 -1 44 4464 abcdef012"},
        {"floating point", [](auto& r) { return Format(r, u"%.2lf %e %g %.1Lf %a", 1.5, 1e10, 0.0001, 2.71828L, 1.0); },
         u"1.50 1.000000e+10 0.0001 2.7 0x1p+0"},
        {"characters, percent and a null pointer",
         [](auto& r) { return Format(r, u"%c%%%-3lc|%p", u'中', u'x', static_cast<void*>(nullptr)); }, u"中%x  |(nil)"},
        {"precision has no effect on a character", [](auto& r) { return Format(r, u"[%.0c|%3.1c]", u'a', u'b'); },
         u"[a|  b]"},
        {"null texts", [](auto& r) { return Format(r, u"%s|%.3ls|%hs", kNoText, kNoText, kNoNarrowText); },
         u"(null)|(nu|(null)"},
        {"unknown conversions are copied and take nothing",
         [](auto& r) { return Format(r, u"%5q|%-lk|%5%|%s", u"after"); }, u"%5q|%-lk|%|after"},
        {"a format that ends inside a conversion", [](auto& r) { return Format(r, u"end%-5"); }, u"end%-5"},
        {"a lone percent at the end", [](auto& r) { return Format(r, u"100%"); }, u"100%"},
        {"a * taken before the format ends", [](auto& r) { return Format(r, u"%d%*", 1, 9); }, u"1%*"},
        {"long output is whole", [](auto& r) { return Format(r, u"%300d|%s", 1, u"x"); },
         std::u16string(299, u' ') + u"1|x"},
        {"no format", [](auto& r) { return Format(r, nullptr); }, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(kAnsiRules), c.expected) << c.what << ", ANSI rules";
        EXPECT_EQ(c.run(kUtf8Rules), c.expected) << c.what << ", UTF-8 rules";
    }
}

// Where callers differ the rules decide: the code page of narrow text, I64 and %n.
TEST(WideFormat, RulesDecideNarrowTextI64AndCount) {
    // Has to come before the table, whose rows are formatted while it is being built.
    ScopedEnv acp("TESSALY_ACP", "1252");
    int count = -5;
    // Where a conversion is copied as text, the lone 7 must still reach the %d at the end, which
    // shows that nothing was taken for the copied ones. The byte E9 is é in code page 1252 but
    // malformed as UTF-8, while C3 A9 is two characters in the first and é in the second.
    struct Case {
        const char* what;
        std::u16string got;
        std::u16string expected;
    } cases[] = {
        {"%S in ANSI", Format(kAnsiRules, u"%S|%hs", "caf\xE9", "\xC3\xA9"), u"café|Ã©"},
        {"%S in UTF-8", Format(kUtf8Rules, u"%S|%hs", "caf\xE9", "\xC3\xA9"), u"caf\uFFFD|é"},
        {"I64 copied as text", Format(kAnsiRules, u"%I64d|%-3I64u|%d", 7), u"%I64d|%-3I64u|7"},
        {"I64 as ll", Format(kUtf8Rules, u"%I64d|%-3I64u|%d", int64_t{1} << 40, uint64_t{5}, 7),
         u"1099511627776|5  |7"},
        {"%n copied as text", Format(kAnsiRules, u"a%n%5n|%d", 7), u"a%n%5n|7"},
        {"%n takes its pointer", Format(kUtf8Rules, u"a%n|%d", &count, 7), u"a|7"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    // The pointer is taken only to keep the later arguments in step; the 7 after it lands in %d.
    EXPECT_EQ(count, -5) << "%n writes nothing";
}
