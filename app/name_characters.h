#pragma once
// What a fingerprint name may hold, the same in every field that takes one.

// In characters, as the field counts them.
constexpr int kNameFieldLimit = 10;

// Digits, ASCII letters and everything from U+0100 on (Chinese among it).
bool IsNameCharacter(char16_t c);
