/*
 * Checks the conversions between UTF-8, UTF-16 and the system's ANSI code page. Each test walks a
 * table of inputs with the exact bytes or units they must give, and adds the row's text or number
 * to a failure so that the row can be found. Input with no form on the other side is covered
 * beside the valid kind: the Unicode conversions put U+FFFD in its place, the ANSI ones a question
 * mark.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/utf8.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;

// A lone surrogate costs one U+FFFD, and so does the cut sequence E7 8E. Bytes that can't begin or
// continue a valid sequence are replaced one by one: C0 AF gives two replacements, ED A0 80 three
// and F4 90 80 80 four.
TEST(Utf8, ReplacesWhatHasNoFormInTheOtherEncoding) {
    // One type serves both tables; the wide field is the input of the first loop and the expected
    // result of the second. A hex escape runs on as long as hex digits follow, so the text after
    // one starts with z, which is no such digit.
    struct Case {
        const char* what;
        std::u16string wide;
        std::string utf8;
    } toUtf8[] =
        {
            {"a pair", u"a😀", "a\xF0\x9F\x98\x80"},
            {"a lone high surrogate", u"a\xD800z", "a\xEF\xBF\xBDz"},
            {"a high surrogate at the end", u"a\xD800", "a\xEF\xBF\xBD"},
            {"a lone low surrogate", u"\xDC00", "\xEF\xBF\xBD"},
            {"a pair the wrong way round", u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        },
      fromUtf8[] = {
          {"a cut sequence", u"\xFFFDz", "\xE7\x8Ez"},
          {"a lone continuation byte", u"a\xFFFD", "a\x80"},
          {"an overlong form", u"\xFFFD\xFFFD", "\xC0\xAF"},
          {"an encoded surrogate", u"\xFFFD\xFFFD\xFFFD", "\xED\xA0\x80"},
          {"beyond U+10FFFF", u"\xFFFD\xFFFD\xFFFD\xFFFD", "\xF4\x90\x80\x80"},
      };
    for (const Case& c : toUtf8) EXPECT_EQ(plat::ToUtf8Replacing(c.wide), c.utf8) << c.what;
    for (const Case& c : fromUtf8) EXPECT_EQ(plat::FromUtf8Replacing(c.utf8), c.wide) << c.what;
}

// The rows sit on both sides of each change of length: 0x7F takes one byte and 0x80 two, 0x7FF two
// and 0x800 three, 0xFFFF three and 0x10000 four.
TEST(Utf8, EncodesEachCodePointByItsNumber) {
    struct Case {
        char32_t codePoint;
        std::string bytes;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xDC00, "\xED\xB0\x80"},  // a surrogate value, as its number says
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        // Four bytes hold the longest form. The encoder reports a length, so the comparison below
        // takes that many bytes and needs no terminator.
        char out[4] = {};
        ASSERT_EQ(plat::Utf8Length(c.codePoint), static_cast<int>(c.bytes.size()))
            << std::hex << static_cast<uint32_t>(c.codePoint);
        ASSERT_EQ(plat::EncodeUtf8(c.codePoint, out), static_cast<int>(c.bytes.size()))
            << std::hex << static_cast<uint32_t>(c.codePoint);
        EXPECT_EQ(std::string(out, c.bytes.size()), c.bytes) << std::hex << static_cast<uint32_t>(c.codePoint);
    }
}

TEST(Utf8, OffsetsFollowTheCharactersBothWays) {
    // a (1 byte), 中 (3), 😀 (two units, 4), a lone surrogate (3, as U+FFFD), b.
    const std::u16string text =
        u"a中😀\xD800"
        u"b";
    struct Case {
        int utf16Index;
        int utf8Offset;
    } exact[] = {{0, 0}, {1, 1}, {2, 4}, {4, 8}, {5, 11}, {6, 12}};
    // These offsets lie on character boundaries, where each function undoes the other. The pair
    // moves the index from 2 to 4 and the offset from 4 to 8; the lone surrogate moves them by 1
    // and 3.
    for (const Case& c : exact) {
        EXPECT_EQ(plat::Utf8OffsetOf(text, c.utf16Index), c.utf8Offset) << c.utf16Index;
        EXPECT_EQ(plat::Utf16IndexOf(text, c.utf8Offset), c.utf16Index) << c.utf8Offset;
    }
    // From here on the positions have no exact counterpart: inside a character both functions
    // round up to its end, and past the text they stop at its length, 6 units or 12 bytes.
    EXPECT_EQ(plat::Utf8OffsetOf(text, 3), 8) << "inside the pair counts the whole pair";
    EXPECT_EQ(plat::Utf16IndexOf(text, 2), 2) << "inside 中: the next character";
    EXPECT_EQ(plat::Utf16IndexOf(text, 5), 4) << "inside the pair: after it";
    EXPECT_EQ(plat::Utf16IndexOf(text, 99), 6);
    EXPECT_EQ(plat::Utf8OffsetOf(text, 99), 12);
}

TEST(Utf8, AnsiGoesThroughTheSystemCodePage) {
    struct Case {
        const char* acp;
        std::string ansi;
        std::string utf8;
    } bothWays[] = {
        {"936", "\xB9\xAB\xB9\xB2", "\xE5\x85\xAC\xE5\x85\xB1"},
        {"1252", "Caf\xE9", "Caf\xC3\xA9"},
        {"1251", "\xC4\xE0", "\xD0\x94\xD0\xB0"},
    };
    for (const Case& c : bothWays) {
        // Must be set before the conversions, which take their code page from it; the value
        // changes with each row.
        ScopedEnv acp("TESSALY_ACP", c.acp);
        EXPECT_EQ(plat::AnsiToUtf8(c.ansi), c.utf8) << c.acp;
        EXPECT_EQ(plat::Utf8ToAnsi(c.utf8), c.ansi) << c.acp;
    }
    ScopedEnv acp("TESSALY_ACP", "936");
    EXPECT_EQ(plat::AnsiToUtf8("a\x81"), "a?") << "a lead byte without its trail";
    // The four bytes of one character give a single question mark, and the z after them survives.
    EXPECT_EQ(plat::Utf8ToAnsi("\xF0\x9F\x98\x80z"), "?z") << "a character the page lacks";
    EXPECT_EQ(plat::Utf8ToAnsi("\xFFz"), "?z") << "malformed UTF-8";
}
