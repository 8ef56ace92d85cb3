// Utf16ToUtf8 against a reference decoder that takes the conversion one step at a time:
// a 26-unit window, a pair that would cross the window's end fails, a lone low surrogate
// is a character of its own, and what lies past the window is dropped without error.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/conversions.h"

namespace {

constexpr size_t kWindow = 26;
constexpr size_t kRoom = 256;

bool High(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool Low(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-8 bytes of a character: 1 below 0x80, 2 below 0x800, 3 below 0x10000, else 4.
std::string Encode(uint32_t ch) {
    static const uint8_t kLeadMark[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
    size_t length = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
    std::string bytes(length, '\0');
    for (size_t k = length - 1; k > 0; --k, ch >>= 6) bytes[k] = static_cast<char>(0x80 | (ch & 0x3F));
    bytes[0] = static_cast<char>(kLeadMark[length] | ch);
    return bytes;
}

int Reference(const char16_t* text, std::string* out) {
    size_t consumed = 0;  // step 1
    out->clear();
    for (;;) {
        uint32_t unit = text[consumed];  // step 2
        if (unit == 0) break;
        uint32_t ch = unit;
        size_t units = 1;
        if (High(unit)) {  // step 3
            if (kWindow - consumed < 2) return -92;
            uint32_t next = text[consumed + 1];
            if (!Low(next)) return -92;
            ch = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            units = 2;
        }
        std::string bytes = Encode(ch);  // step 4; the terminator of step 7 needs room too
        if (out->size() + bytes.size() + 1 > kRoom) return -63;
        *out += bytes;
        consumed += units;
        if (consumed >= kWindow)  // step 5
            break;
    }
    return 0;  // step 7
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t count = size / 2;
    // Exactly the text and its terminator, so a read past the terminator is caught.
    auto text = std::make_unique<char16_t[]>(count + 1);
    for (size_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    text[count] = 0;

    std::string expected;
    int expectedResult = Reference(text.get(), &expected);
    auto out = std::make_unique<char[]>(kRoom);
    int result = Utf16ToUtf8(text.get(), out.get());
    if (result != expectedResult) {
        std::fprintf(stderr, "result %d, the reference gives %d\n", result, expectedResult);
        std::abort();
    }
    // The output of a failed conversion is incomplete and not terminated.
    if (result == 0 && (std::memcmp(out.get(), expected.data(), expected.size()) != 0 || out[expected.size()] != 0)) {
        std::fprintf(stderr, "output differs from the reference's %zu bytes\n", expected.size());
        std::abort();
    }
    return 0;
}
