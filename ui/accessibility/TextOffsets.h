#pragma once
// Assistive technologies count characters; the toolkit's texts are UTF-16.

#include <string>
#include <string_view>

namespace ui::accessibility {

inline bool IsLeadSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsTrailSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Characters before the UTF-16 index (a half pair counts as one).
inline int CharacterOffset(std::u16string_view text, int index) {
    int characters = 0;
    for (int i = 0; i < index && i < static_cast<int>(text.size()); ++i) {
        if (!(IsTrailSurrogate(text[i]) && i > 0 && IsLeadSurrogate(text[i - 1]))) ++characters;
    }
    return characters;
}

// The UTF-16 index of a character offset, clamped to the text; negative means the end.
inline int Utf16Index(std::u16string_view text, int characters) {
    if (characters < 0) return static_cast<int>(text.size());
    int i = 0;
    for (int seen = 0; i < static_cast<int>(text.size()) && seen < characters; ++seen) {
        i += (IsLeadSurrogate(text[i]) && i + 1 < static_cast<int>(text.size()) && IsTrailSurrogate(text[i + 1])) ? 2
                                                                                                                  : 1;
    }
    return i;
}

}  // namespace ui::accessibility
