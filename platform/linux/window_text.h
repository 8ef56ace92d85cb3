#pragma once
// UTF-8 and UTF-16 at the SDL boundary; malformed input becomes U+FFFD.

#include <string>
#include <string_view>

namespace plat::detail {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace plat::detail
