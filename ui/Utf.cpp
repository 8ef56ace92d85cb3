/*
 * Converts text between UTF-16 and UTF-8 and maps positions between the two by walking code points
 * and adding up their encoded lengths.
 */
#include "ui/Utf.h"

#include <cstdint>

#include "platform/codepage.h"

namespace ui {
namespace {

// Code point at i, advancing i past it (a lone surrogate counts as the U+FFFD it becomes).
char32_t NextCodePoint(std::u16string_view text, size_t& i) {
    char32_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        // For example, D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex.
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
    }
    return c;
}

int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

std::string ToUtf8(std::u16string_view text) { return plat::WideToMultiByte(plat::CP_UTF8, text); }

std::u16string FromUtf8(std::string_view text) { return plat::MultiByteToWide(plat::CP_UTF8, text); }

// An index inside a surrogate pair counts the whole pair, so index 1 of such a pair gives 4.
int Utf8OffsetOf(std::u16string_view text, int utf16Index) {
    int bytes = 0;
    for (size_t i = 0; i < text.size() && static_cast<int>(i) < utf16Index;) bytes += Utf8Length(NextCodePoint(text, i));
    return bytes;
}

// An offset inside a character likewise moves on to its end.
int Utf16IndexOf(std::u16string_view text, int utf8Offset) {
    int bytes = 0;
    size_t i = 0;
    while (i < text.size() && bytes < utf8Offset) bytes += Utf8Length(NextCodePoint(text, i));
    return static_cast<int>(i);
}

}  // namespace ui
