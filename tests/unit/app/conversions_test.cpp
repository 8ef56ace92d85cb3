/*
 * Runs the size formatter, the UTF-8, UTF-16 and code page converters and the buffer formatters
 * over inputs with known results. The UTF-8 cases go through the ToUtf16 helpers, which supply the
 * output buffer and pair the return code with the text. Several cases turn on a limit of 26 UTF-16
 * units. The code page cases depend on TESSALY_ACP, so that variable is set before the converters
 * are called.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/conversions.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;

namespace {

struct Utf8Result {
    int code;
    std::u16string text;
};

Utf8Result ToUtf16(const std::string& bytes, int length) {
    char16_t out[27];
    // The filler makes a missing terminator show up as extra # characters in the text. The buffer
    // holds 26 units and the terminating zero.
    std::fill(std::begin(out), std::end(out), u'#');
    int code = Utf8ToUtf16(reinterpret_cast<const uint8_t*>(bytes.c_str()), length, out);
    // On failure the text is left empty whatever the buffer holds, so failing rows expect an empty
    // string.
    return {code, code == 0 ? std::u16string(out) : std::u16string()};
}

// As the callers pass it: the string length plus one.
Utf8Result ToUtf16(const std::string& bytes) { return ToUtf16(bytes, static_cast<int>(bytes.size()) + 1); }

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

}  // namespace

// A unit starts only above its threshold: 1024 bytes still print as 0.00, while 1025 / 1024 =
// 1.0009 prints as 1.00KB. Likewise 1048576 stays at 1024.00KB and one byte more becomes 1.00MB.
// Negative sizes count as zero.
TEST(FormatSize, UsesStrictThresholdsAndTwoDecimals) {
    struct Case {
        int64_t bytes;
        std::u16string text;
    } cases[] = {
        {0, u"0.00"},
        {1024, u"0.00"},
        {1025, u"1.00KB"},
        {1048576, u"1024.00KB"},
        {1048577, u"1.00MB"},
        {1073741824, u"1024.00MB"},
        {16106127360, u"15.00GB"},
        {-5, u"0.00"},
        {INT64_MIN, u"0.00"},
        {1610612736, u"1.50GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(Utf8ToUtf16, DecodesWithinTwentySixUnits) {
    const std::string twoByte = "\xC3\xA9";  // é
    const std::string fourByte = "\xF0\x9F\x98\x80";
    std::u16string thirteenPairs;
    for (int i = 0; i < 13; ++i) thirteenPairs += u"😀";
    // The limit counts UTF-16 units, not bytes: 26 two-byte characters fit, but only 13 four-byte
    // ones, as each takes a surrogate pair. For C3 41 the lead gives 3 << 6 = 0xC0 and the low six
    // bits of 0x41 add 1, hence U+00C1. F4 90 80 80 gives 0x110000, one past the last code point,
    // and becomes U+FFFD instead of an error.
    struct Case {
        std::string bytes;
        int code;
        std::u16string text;
    } cases[] = {
        {"admin", 0, u"admin"},
        {"", 0, u""},
        {"\xE7\x8E\x8B\xE4\xBA\x94", 0, u"王五"},
        {Repeat(twoByte, 26), 0, std::u16string(26, u'é')},
        {Repeat(twoByte, 27), -3, u""},
        {Repeat(fourByte, 13), 0, thirteenPairs},
        {Repeat(fourByte, 14), -3, u""},
        {Repeat("a", 25) + fourByte, -3, u""},  // a pair needs two units, one is left
        {"\x80"
         "abc",
         -1, u""},  // continuation byte in lead position
        {"a\xFE", -1, u""},
        {"a\xFF", -1, u""},
        {"\xC3\x41", 0, u"\u00C1"},  // continuation bits unchecked
        {"\xF8\x88\x80\x80\x80"
         "A",
         0, u"\uFFFDA"},  // five bytes, beyond U+10FFFF
        {"\xFC\x80\x80\x80\x80\x81"
         "B",
         0, u"\u0001B"},                     // six bytes decode as the bits say
        {"\xF4\x90\x80\x80", 0, u"\uFFFD"},  // four bytes beyond U+10FFFF
    };
    for (const Case& c : cases) {
        Utf8Result r = ToUtf16(c.bytes);
        EXPECT_EQ(r.code, c.code) << c.bytes;
        EXPECT_EQ(r.text, c.text) << c.bytes;
    }
}

TEST(Utf8ToUtf16, StopsAtTheGivenLengthOrAZeroByte) {
    // No zero lies within the three bytes, so the converter has to write the terminator itself.
    EXPECT_EQ(ToUtf16("abcdef", 3).text, u"abc");
    EXPECT_EQ(ToUtf16("\xE7\x8E\x8B", 2).code, -1);  // truncated by the length
    // The explicit count of 5 keeps the embedded zero in the string; conversion ends there
    // although the length of 6 reaches past it.
    EXPECT_EQ(ToUtf16(std::string("ab\0cd", 5), 6).text, u"ab");
}

TEST(Utf16ToUtf8, ConvertsAtMostTwentySixUnits) {
    std::u16string thirty(30, u'a');
    std::u16string pairAt24 = std::u16string(24, u'a') + u"😀" + u"b";
    std::u16string pairAt25 = std::u16string(25, u'a') + u"😀";
    // Text beyond 26 units is dropped, not refused. The pair after 24 letters fills the last two
    // units and the b is lost; after 25 letters the low half falls outside the limit, and the high
    // half left alone gives -92.
    struct Case {
        std::u16string text;
        int code;
        std::string utf8;
    } cases[] = {
        {u"指纹1", 0,
         "\xE6\x8C\x87\xE7\xBA\xB9"
         "1"},
        {u"", 0, ""},
        {thirty, 0, std::string(26, 'a')},
        {pairAt24, 0, std::string(24, 'a') + "\xF0\x9F\x98\x80"},
        {pairAt25, -92, ""},
        {u"a\xD800z", -92, ""},
        {u"a\xD800", -92, ""},
        {u"a\xDC00z", 0, "a\xED\xB0\x80z"},  // a lone low surrogate is one character
        {std::u16string(26, u'中') + u"x", 0, Repeat("\xE4\xB8\xAD", 26)},
        {u"é\u07FF\u0800", 0, "\xC3\xA9\xDF\xBF\xE0\xA0\x80"},
    };
    for (const Case& c : cases) {
        char out[256];
        std::memset(out, '#', sizeof out);
        int code = Utf16ToUtf8(c.text.c_str(), out);
        EXPECT_EQ(code, c.code) << c.utf8;
        if (code == 0) {
            EXPECT_EQ(std::string(out), c.utf8);
        }
    }
}

TEST(AnsiConversions, RoundTripThroughTheSystemCodePage) {
    struct Case {
        const char* acp;
        std::u16string wide;
        std::string ansi;
        std::string utf8;
    } cases[] = {
        {"936", u"公共", "\xB9\xAB\xB9\xB2", "\xE5\x85\xAC\xE5\x85\xB1"},
        {"936", u"Secret", "Secret", "Secret"},
        {"1252", u"Café", "Caf\xE9", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        ScopedEnv acp("TESSALY_ACP", c.acp);
        EXPECT_EQ(WideToAnsi(c.wide), c.ansi) << c.acp;
        EXPECT_EQ(AnsiToWide(c.ansi.c_str()), c.wide) << c.acp;
        EXPECT_EQ(Utf8ToAnsi(c.utf8.c_str()), c.ansi) << c.acp;
        EXPECT_EQ(AnsiToUtf8(c.ansi.c_str()), c.utf8) << c.acp;
    }
    ScopedEnv acp("TESSALY_ACP", "1252");
    // Code page 1252 has no Chinese characters. Each becomes one question mark, so the three UTF-8
    // bytes on the next line give a single one.
    EXPECT_EQ(WideToAnsi(u"公共a"), "??a");
    EXPECT_EQ(Utf8ToAnsi("\xE5\x85\xAC"), "?");
    EXPECT_EQ(WideToAnsi(u""), "");
    EXPECT_EQ(AnsiToWide(""), u"");
    EXPECT_EQ(AnsiToWide(nullptr), u"");
}

TEST(FormatToBuffer, FormatsAndCutsToTheBuffer) {
    char16_t wide[260];
    FormatToBufferW(wide, u"%s\\rescan_%d.txt", u"C:\\临时", 3);
    EXPECT_EQ(std::u16string(wide), u"C:\\临时\\rescan_3.txt");
    FormatToBufferW(wide, u"[%5s|%-4d|%04x|%.2s|%c|%%|%lld|%hs|%S]", u"ab", -7, 255u, u"xyz", u'中', -9000000000LL,
                    "na", "rr");
    EXPECT_EQ(std::u16string(wide), u"[   ab|-7  |00ff|xy|中|%|-9000000000|na|rr]");
    // %n is printed as text and takes no argument, and the lone percent sign at the end is kept
    // too.
    FormatToBufferW(wide, u"%.2lf%s %n end%", 1.5, u"GB");
    EXPECT_EQ(std::u16string(wide), u"1.50GB %n end%");
    FormatToBufferW(wide, u"%*d|%s", 4, 12, static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(std::u16string(wide), u"  12|(null)");

    std::u16string longText(400, u'w');
    FormatToBufferW(wide, u"<%s>", longText.c_str());
    // 260 units leave room for 259 and the terminator: the opening bracket and 258 letters.
    EXPECT_EQ(std::u16string(wide), u"<" + std::u16string(258, u'w'));

    char narrow[260];
    std::string longNarrow(400, 'n');
    FormatToBufferA(narrow, "%s%d", longNarrow.c_str(), 5);
    EXPECT_EQ(std::string(narrow), std::string(259, 'n'));
    FormatToBufferA(narrow, "cmd.exe /c diskpart /s \"%s\"", "C:\\tmp\\r.txt");
    EXPECT_EQ(std::string(narrow), "cmd.exe /c diskpart /s \"C:\\tmp\\r.txt\"");
}
