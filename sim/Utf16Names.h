#pragma once
// Fingerprint names as the drive keeps them: 26 bytes of UTF-16LE, zero-padded, with no
// terminator when all 13 units are used.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

using NameBytes = std::array<uint8_t, 26>;

// UTF-8 in, the first 13 UTF-16 units out; malformed bytes become U+FFFD.
NameBytes NameFromUtf8(std::string_view utf8);
// Up to the first zero unit; unpaired surrogates become U+FFFD.
std::string NameToUtf8(const NameBytes& name);

}  // namespace sim
