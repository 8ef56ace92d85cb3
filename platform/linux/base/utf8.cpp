/*
 * Converts strings between UTF-8, UTF-16 and the ANSI code page, and translates positions between
 * UTF-8 bytes and UTF-16 units. ANSI and UTF-8 convert into each other by way of UTF-16. The
 * position functions walk code points and add up their encoded lengths, without building the
 * converted string.
 */
#include "platform/utf8.h"

#include "platform/codepage.h"

namespace plat {

std::string ToUtf8Replacing(std::u16string_view text) { return WideToMultiByte(CP_UTF8, text); }

std::u16string FromUtf8Replacing(std::string_view text) { return MultiByteToWide(CP_UTF8, text); }

std::string AnsiToUtf8(std::string_view ansi) { return WideToMultiByte(CP_UTF8, MultiByteToWide(CP_ACP, ansi)); }

std::string Utf8ToAnsi(std::string_view utf8) { return WideToMultiByte(CP_ACP, MultiByteToWide(CP_UTF8, utf8)); }

// The index must be inside the text; it moves on by one unit, or two for a surrogate pair. D83D
// DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
char32_t NextCodePoint(std::u16string_view text, size_t& i) {
    char32_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
        return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
    return c;
}

int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// The output needs room for up to four bytes and gets no terminator.
int EncodeUtf8(char32_t c, char* out) {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    int length = Utf8Length(c);
    switch (length) {
        case 1: bytes[0] = static_cast<unsigned char>(c); break;
        case 2:
            bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            break;
        case 3:
            bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            break;
        default:
            bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            break;
    }
    return length;
}

// An index inside a surrogate pair counts the whole pair, four bytes.
int Utf8OffsetOf(std::u16string_view text, int utf16Index) {
    int bytes = 0;
    for (size_t i = 0; i < text.size() && static_cast<int>(i) < utf16Index;)
        bytes += Utf8Length(NextCodePoint(text, i));
    return bytes;
}

// An offset inside a character rounds up to that character's end.
int Utf16IndexOf(std::u16string_view text, int utf8Offset) {
    int bytes = 0;
    size_t i = 0;
    while (i < text.size() && bytes < utf8Offset) bytes += Utf8Length(NextCodePoint(text, i));
    return static_cast<int>(i);
}

}  // namespace plat
