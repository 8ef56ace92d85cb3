#pragma once
// Host file names are UTF-8; narrow Windows paths are in the ANSI code page.

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace plat::storage {

inline std::string AnsiToUtf8(std::string_view ansi) {
    return WideToMultiByte(CP_UTF8, MultiByteToWide(CP_ACP, ansi));
}

inline std::string WideToUtf8(std::u16string_view wide) { return WideToMultiByte(CP_UTF8, wide); }

inline std::u16string Utf8ToWide(std::string_view utf8) { return MultiByteToWide(CP_UTF8, utf8); }

}  // namespace plat::storage
