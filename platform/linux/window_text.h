#pragma once
// UTF-8 and UTF-16 at the SDL boundary; malformed input becomes U+FFFD.

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace plat::detail {

inline std::u16string Utf8ToUtf16(std::string_view utf8) { return MultiByteToWide(CP_UTF8, utf8); }
inline std::string Utf16ToUtf8(std::u16string_view utf16) { return WideToMultiByte(CP_UTF8, utf16); }

}  // namespace plat::detail
