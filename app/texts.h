#pragma once
// Localised texts: section "MessageBox" of "English.ini" or "Chinese.ini" beside the
// executable, read afresh at every lookup.

#include <cstdint>
#include <string>
#include <string_view>

// Fixes the language file from the system default language; called once at start-up.
void SelectLanguage();

// The text of a key, at most 127 characters; empty when the file, section or key is missing.
std::u16string LoadLocalText(std::u16string_view key);

// The language rule: Chinese for 0x0804, 0x0C04, 0x1004 and 0x1404, English otherwise.
bool IsChineseLanguage(uint16_t langId);

// "Chinese.ini" or "English.ini" once SelectLanguage ran; empty before.
const std::u16string& LanguageFileName();
