#pragma once
// UTF-8 beside UTF-16 and the system ANSI code page, for what speaks UTF-8: host file
// names, SDL, pango, pugixml, libzip. Stateless; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Never fail: a lone surrogate becomes U+FFFD, and so does each malformed UTF-8 sequence
// (one per maximal invalid part), so text never vanishes.
std::string ToUtf8Replacing(std::u16string_view text);
std::u16string FromUtf8Replacing(std::string_view text);

// Through UTF-16: an ANSI byte that does not decode becomes '?', and so does a character
// the ANSI code page lacks (a malformed UTF-8 sequence, as U+FFFD, among them).
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// The code point at text[i], moving i past it; a lone surrogate reads as U+FFFD.
char32_t NextCodePoint(std::u16string_view text, size_t& i);

// Bytes of the UTF-8 form of a code point up to U+10FFFF, and that form written to out.
// A surrogate value is written as the three bytes its number gives.
int Utf8Length(char32_t codePoint);
int EncodeUtf8(char32_t codePoint, char* out);

// Byte offset in ToUtf8Replacing(text) of a UTF-16 index, and back: the index of the first
// character that starts at or after the offset.
int Utf8OffsetOf(std::u16string_view text, int utf16Index);
int Utf16IndexOf(std::u16string_view text, int utf8Offset);

}  // namespace plat
