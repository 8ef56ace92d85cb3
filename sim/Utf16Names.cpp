/*
 * Converts names between UTF-8 and the fixed little-endian field, going through UTF-16 both ways.
 */
#include "sim/Utf16Names.h"

#include "platform/codepage.h"

namespace sim {

NameBytes NameFromUtf8(std::string_view utf8) {
    const std::u16string units = plat::MultiByteToWide(plat::CP_UTF8, utf8);
    NameBytes name{};
    // Units past the 13th are dropped, even between the halves of a surrogate pair. 'A' (0x0041)
    // is stored as 41 00.
    for (size_t i = 0; i < units.size() && i < name.size() / 2; ++i) {
        name[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
        name[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
    return name;
}

std::string NameToUtf8(const NameBytes& name) {
    std::u16string units;
    for (size_t i = 0; i + 1 < name.size(); i += 2) {
        char16_t u = static_cast<char16_t>(name[i] | name[i + 1] << 8);
        if (u == 0) break;
        units += u;
    }
    return plat::WideToMultiByte(plat::CP_UTF8, units);
}

}  // namespace sim
