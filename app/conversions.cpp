/*
 * Two styles of conversion share no state. The string-returning functions answer a null pointer
 * with an empty string and otherwise leave the work to the platform layer. The fixed-buffer pair
 * decodes by hand, one code point per loop pass, within a window of 26 UTF-16 units, and reports
 * failure through negative codes. The size formatter stands apart from both.
 */
#include "app/conversions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/codepage.h"
#include "platform/utf8.h"

std::string WideToAnsi(std::u16string_view text) { return plat::WideToMultiByte(plat::CP_ACP, text); }

std::u16string AnsiToWide(const char* text) {
    return text ? plat::MultiByteToWide(plat::CP_ACP, text) : std::u16string();
}

std::string Utf8ToAnsi(const char* text) { return text ? plat::Utf8ToAnsi(text) : std::string(); }

std::string AnsiToUtf8(const char* text) { return text ? plat::AnsiToUtf8(text) : std::string(); }

namespace {

constexpr int kWindowUnits = 26;
constexpr int kUtf8Room = 256;

bool IsHigh(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

// The terminator is written only on the way to returning 0, so check the result before reading
// out256 as a string.
int Utf16ToUtf8(const char16_t* text, char* out256) {
    int consumed = 0;
    int pos = 0;
    while (text[consumed] != 0) {
        char32_t c = text[consumed];
        int units = 1;
        if (IsHigh(c)) {
            // A high half at index 25 fails here, before text[26] is read.
            if (kWindowUnits - consumed < 2 || !IsLow(text[consumed + 1])) return -92;
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[consumed + 1] - 0xDC00);
            units = 2;
        }
        // The terminator needs its byte too.
        if (pos + plat::Utf8Length(c) > kUtf8Room - 1) return -63;
        pos += plat::EncodeUtf8(c, out256 + pos);
        consumed += units;
        // Stopping at 26 also means a full window needs no terminator after it.
        if (consumed >= kWindowUnits) break;  // the rest is dropped
    }
    out256[pos] = '\0';
    return 0;
}

int Utf8ToUtf16(const uint8_t* bytes, int length, char16_t* out27) {
    int written = 0;
    int i = 0;
    while (i < length && bytes[i] != 0) {
        uint8_t lead = bytes[i];
        int extra;
        char32_t c;
        if (lead < 0x80) {
            extra = 0;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            c = lead & 0x07;
        } else if ((lead & 0xFC) == 0xF8) {
            extra = 4;
            c = lead & 0x03;
        } else if ((lead & 0xFE) == 0xFC) {
            extra = 5;
            c = lead & 0x01;
        } else return -1;
        // With length 3 and a three-byte lead at i = 1, extra is 2 but one byte remains, so the
        // result is -1.
        if (extra > length - i - 1) return -1;
        // Continuation bytes are taken as they come, top bits unchecked.
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
        i += 1 + extra;
        // Five- and six-byte forms decode by the same rule; anything past U+10FFFF has no
        // UTF-16 form and becomes U+FFFD.
        if (c > 0x10FFFF) c = 0xFFFD;
        int units = c >= 0x10000 ? 2 : 1;
        // With 25 units written a pair no longer fits, and index 26 stays free for the terminator.
        if (kWindowUnits - written < units) return -3;
        if (units == 2) {
            // 0x1F600 becomes 0xF600, which splits into D83D and DE00.
            c -= 0x10000;
            out27[written++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out27[written++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out27[written++] = static_cast<char16_t>(c);
        }
    }
    out27[written] = 0;
    return 0;
}

std::u16string FormatSize(int64_t bytes) {
    double value = static_cast<double>(bytes);
    double shown = 0.0;
    const char* unit = "";
    // The comparisons are strict: exactly 1048576 bytes falls through to the next branch and reads
    // "1024.00KB".
    if (value > 1073741824.0) {
        shown = value / 1073741824.0;
        unit = "GB";
    } else if (value > 1048576.0) {
        shown = value / 1048576.0;
        unit = "MB";
    } else if (value > 1024.0) {
        shown = value / 1024.0;
        unit = "KB";
    }
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.2lf%s", shown, unit);
    return std::u16string(text, text + (n > 0 ? n : 0));
}
