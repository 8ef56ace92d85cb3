/*
 * Checks the conversions between UTF-16 and byte code pages, both through the string helpers and
 * through the buffer calls with their counts and error codes. Expected bytes are written out in
 * the tables, except for ASCII, where iconv itself supplies the expected text. Bad input shows as
 * replacement characters or, when failure is asked for, as a return of 0 and a last error, read
 * right after the call.
 */
#include <iconv.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/kernel.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;

TEST(CodePage, ConvertsBothWaysThroughWindowsCodePages) {
    // The euro row splits its literal because a hex escape takes in every hex digit that follows:
    // "\x805" would be read as one escape, too large for a char.
    struct Case {
        unsigned codePage;
        std::u16string wide;
        std::string bytes;
    } cases[] = {
        {936, u"分区失败，清楚密码", "\xB7\xD6\xC7\xF8\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xE5\xB3\xFE\xC3\xDC\xC2\xEB"},
        {936, u"U盘 A1", "U\xC5\xCC A1"},
        {1252, u"café €5",
         "caf\xE9 \x80"
         "5"},
        {950, u"中文", "\xA4\xA4\xA4\xE5"},
        {932, u"日本", "\x93\xFA\x96\x7B"},
        {plat::CP_UTF8, u"名字😀", "\xE5\x90\x8D\xE5\xAD\x97\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::WideToMultiByte(c.codePage, c.wide), c.bytes) << c.codePage;
        EXPECT_EQ(plat::MultiByteToWide(c.codePage, c.bytes), c.wide) << c.codePage;
    }
}

// ASCII text takes a short way past the converters, which must change nothing: every
// page reads and writes it exactly as the system's own converter does.
TEST(CodePage, AsciiConvertsAsTheSystemConverterHasIt) {
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
    struct Page {
        unsigned codePage;
        const char* name;
    } pages[] = {{874, "CP874"},   {932, "CP932"},   {936, "CP936"},   {949, "CP949"},        {950, "CP950"},
                 {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"},      {1254, "CP1254"},
                 {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"},      {437, "CP437"},
                 {850, "CP850"},   {866, "CP866"},   {20127, "ASCII"}, {28591, "ISO-8859-1"}, {54936, "GB18030"}};
    for (const Page& page : pages) {
        // The LE form writes no byte order mark, so the output can be compared unit by unit on a
        // little-endian host.
        iconv_t cd = iconv_open("UTF-16LE", page.name);
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page.name;
        std::u16string expected(ascii.size(), u'\0');
        char* in = ascii.data();
        char* out = reinterpret_cast<char*>(expected.data());
        size_t inLeft = ascii.size(), outLeft = expected.size() * 2;
        ASSERT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1)) << page.name;
        // CP1258 holds a character back until the end, for a combining mark that may follow.
        ASSERT_NE(iconv(cd, nullptr, nullptr, &out, &outLeft), static_cast<size_t>(-1)) << page.name;
        iconv_close(cd);
        EXPECT_EQ(plat::MultiByteToWide(page.codePage, ascii), expected) << page.codePage;
        EXPECT_EQ(plat::WideToMultiByte(page.codePage, expected), ascii) << page.codePage;
    }
    EXPECT_EQ(plat::MultiByteToWide(12345, "abc"), u"") << "an unknown page converts nothing, ASCII or not";
}

TEST(CodePage, MissingCharactersBecomeTheDefaultCharacter) {
    // UTF-8 can express U+FFFD itself, so there a lone surrogate becomes EF BF BD and does not
    // count as a use of the default character.
    struct Case {
        unsigned codePage;
        std::u16string wide;
        std::string bytes;
        bool usedDefault;
    } cases[] = {
        {1252, u"a中b", "a?b", true},
        {936, u"x😀y", "x?y", true},      // one character, one default character
        {1252, u"\xD800z", "?z", true},  // lone surrogate
        {plat::CP_UTF8, u"\xDC00z", "\xEF\xBF\xBDz", false},
        {1252, u"plain", "plain", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the flag
        // fails.
        bool used = !c.usedDefault;
        EXPECT_EQ(plat::WideToMultiByte(c.codePage, c.wide, &used), c.bytes) << c.codePage;
        EXPECT_EQ(used, c.usedDefault) << c.codePage;
    }
    char out[8] = {};
    bool used = false;
    int n = plat::WideCharToMultiByte(1252, 0, u"中", 1, out, sizeof out, "#", &used);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "#");
    EXPECT_TRUE(used);
}

TEST(CodePage, InvalidInputIsReplacedUnlessFailureIsAskedFor) {
    // C3 wants a continuation byte and meets a bracket, so C3 alone is replaced and the bracket
    // stays. After E0 the next byte must be A0 or higher, so 80 does not belong to it and the two
    // are replaced one by one.
    EXPECT_EQ(plat::MultiByteToWide(plat::CP_UTF8, "a\xC3(\xE0\x80z"), u"a\xFFFD(\xFFFD\xFFFDz");
    EXPECT_EQ(plat::MultiByteToWide(plat::CP_UTF8, "\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");  // encoded surrogate
    // FF starts no character in this page and becomes a question mark, not U+FFFD. The literal is
    // split because b is a hex digit.
    EXPECT_EQ(plat::MultiByteToWide(936,
                                    "a\xFF"
                                    "b"),
              u"a?b");
    EXPECT_EQ(plat::MultiByteToWide(936, "a\xB7"), u"a?");  // cut double-byte character
    // A four-byte GB18030 start cut short costs its lead byte only; a terminator after it stays.
    EXPECT_EQ(plat::MultiByteToWide(54936, std::string("\x81\x30\x00", 3)), std::u16string(u"?0\0", 3));
    EXPECT_EQ(plat::MultiByteToWide(54936, "\x81\x30"), u"?0");

    char16_t out[8];
    EXPECT_EQ(plat::MultiByteToWideChar(plat::CP_UTF8, plat::MB_ERR_INVALID_CHARS, "a\xC3", 2, out, 8), 0);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(plat::MultiByteToWideChar(936, plat::MB_ERR_INVALID_CHARS, "a\xFF", 2, out, 8), 0);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_NO_UNICODE_TRANSLATION);
    // BF 30 begins a four-byte character that the terminator cuts off: a, ?, 0 and the terminator
    // itself make 4.
    EXPECT_EQ(plat::MultiByteToWideChar(54936, 0, "a\xBF\x30", -1, out, 8), 4);
    EXPECT_EQ(std::u16string(out, 4), std::u16string(u"a?0\0", 4));
}

TEST(CodePage, CountsAndBufferSizesFollowTheWindowsRules) {
    char16_t wide[8] = {};
    // -1 takes the terminator along and counts it.
    EXPECT_EQ(plat::MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(plat::MultiByteToWideChar(1252, 0, "abc", -1, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"abc", 4));
    EXPECT_EQ(plat::MultiByteToWideChar(1252, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INSUFFICIENT_BUFFER);

    char bytes[8] = {};
    // Two characters of two bytes each and the terminator make 5. Without the terminator they need
    // 4, so the 3 bytes given next are too few.
    EXPECT_EQ(plat::WideCharToMultiByte(936, 0, u"中文", -1, nullptr, 0, nullptr, nullptr), 5);
    EXPECT_EQ(plat::WideCharToMultiByte(936, 0, u"中文", 2, bytes, 3, nullptr, nullptr), 0);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INSUFFICIENT_BUFFER);

    EXPECT_EQ(plat::MultiByteToWideChar(12345, 0, "a", 1, wide, 8), 0);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    // A length of 0 is an error, not an empty conversion.
    EXPECT_EQ(plat::MultiByteToWideChar(1252, 0, "a", 0, wide, 8), 0);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
}

TEST(CodePage, AnsiCodePageIsTheHostSetting) {
    {
        // Both blocks run in one process, so a code page remembered from the first would fail the
        // second. The bytes C5 CC are one character under 936 and two Latin letters under 1252.
        ScopedEnv acp("TESSALY_ACP", "936");
        EXPECT_EQ(plat::WideToMultiByte(plat::CP_ACP, u"盘"), "\xC5\xCC");
    }
    {
        ScopedEnv acp("TESSALY_ACP", "1252");
        EXPECT_EQ(plat::WideToMultiByte(plat::CP_ACP, u"盘é"), "?\xE9");
        EXPECT_EQ(plat::MultiByteToWide(plat::CP_ACP, "\xC5\xCC"), u"ÅÌ");
    }
}
