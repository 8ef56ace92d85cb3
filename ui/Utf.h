#pragma once
// UTF-8 <-> UTF-16 for the libraries beneath (pugixml, pango, libzip speak UTF-8), by the
// platform's code pages. Broken sequences become U+FFFD rather than failing: text on
// screen should never vanish.

#include <string>
#include <string_view>

namespace ui {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Byte offset in ToUtf8(text) of the UTF-16 index, and back.
int Utf8OffsetOf(std::u16string_view text, int utf16Index);
int Utf16IndexOf(std::u16string_view text, int utf8Offset);

}  // namespace ui
