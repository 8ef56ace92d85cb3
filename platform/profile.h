#pragma once
// INI profile reading, the GetPrivateProfileString of this platform.
//
// Files are UTF-8 (a byte-order mark is skipped), UTF-16LE with its byte-order mark, or
// else text in the ANSI code page. Sections and keys match without regard to ASCII case;
// the first matching section and key win. Blanks around a value are dropped, and so is one
// pair of matching quotes around it. Lines starting with ';' are comments. A file is read
// again only once it has changed (or while it changed moments ago); any thread.

#include <string_view>

#include "platform/kernel.h"

namespace plat {

// Copies the value of key in section of the file (a Windows path, see MapPath), or the
// default when the file, section or key is missing, into buffer: at most size - 1 units
// and a terminator, never half a surrogate pair. Returns the units copied.
DWORD GetPrivateProfileString(std::u16string_view section, std::u16string_view key, std::u16string_view defaultValue,
                              char16_t* buffer, DWORD size, std::u16string_view fileName);

}  // namespace plat
