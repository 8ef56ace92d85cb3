#pragma once
// What a fingerprint name may hold, the same in every field that takes one.

// In characters, as the field counts them.
constexpr int kNameFieldLimit = 10;

// Digits, ASCII letters, and from U+0100 on what the system ANSI code page stores: the
// name travels to the drive in that code page, so anything else would arrive as '?'.
bool IsNameCharacter(char16_t c);
