#include "app/name_characters.h"

#include <string>

#include "app/conversions.h"

bool IsNameCharacter(char16_t c) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    // Half of a pair is no character of its own, and no ANSI code page holds one beyond U+FFFF.
    if (c < 0x100 || (c >= 0xD800 && c <= 0xDFFF)) return false;
    // Back and forth, so that a character the code page only approximates is refused as well.
    const std::u16string one(1, c);
    return AnsiToWide(WideToAnsi(one).c_str()) == one;
}
