// Utf8ToUtf16 against a reference decoder that takes the conversion one step at a time:
// continuation bytes are taken without checking their top bits, overlong and surrogate
// forms decode as they come, five- and six-byte forms are accepted, and at most 26 units
// are written.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/conversions.h"

namespace {

constexpr size_t kUnits = 26;

// Sequence length from the lead byte's form, 0 for a form that leads nothing.
size_t SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    for (size_t length = 2; length <= 6; ++length) {
        uint8_t form = static_cast<uint8_t>(0xFF << (8 - length));  // length ones, then a zero
        uint8_t mask = static_cast<uint8_t>(0xFF << (7 - length));
        if ((lead & mask) == form) return length;
    }
    return 0;
}

int Reference(const uint8_t* bytes, size_t length, std::u16string* out) {
    size_t i = 0;
    out->clear();
    while (i < length && bytes[i] != 0) {     // step 2
        size_t n = SequenceLength(bytes[i]);  // step 3
        if (n == 0 || n > length - i) return -1;
        uint32_t ch = n == 1 ? bytes[i] : bytes[i] & (0x7Fu >> n);
        for (size_t k = 1; k < n; ++k) ch = (ch << 6) | (bytes[i + k] & 0x3F);
        i += n;
        // Past U+10FFFF (four-byte forms above the standard's range, most five- and
        // six-byte ones) there is no UTF-16; the implementation writes U+FFFD.
        if (ch > 0x10FFFF) ch = 0xFFFD;
        size_t need = ch < 0x10000 ? 1 : 2;  // step 4
        if (kUnits - out->size() < need) return -3;
        if (need == 1) {
            *out += static_cast<char16_t>(ch);
        } else {
            *out += static_cast<char16_t>(0xD800 | ((ch - 0x10000) >> 10));
            *out += static_cast<char16_t>(0xDC00 | ((ch - 0x10000) & 0x3FF));
        }
    }
    return 0;  // step 6
}

void Check(const uint8_t* data, size_t length) {
    // Exactly the given bytes, so a read past the length is caught.
    auto bytes = std::make_unique<uint8_t[]>(length ? length : 1);
    std::memcpy(bytes.get(), data, length);
    std::u16string expected;
    int expectedResult = Reference(bytes.get(), length, &expected);
    auto out = std::make_unique<char16_t[]>(kUnits + 1);
    int result = Utf8ToUtf16(bytes.get(), static_cast<int>(length), out.get());
    if (result != expectedResult) {
        std::fprintf(stderr, "length %zu: result %d, the reference gives %d\n", length, result, expectedResult);
        std::abort();
    }
    // Units of 0 may come from overlong forms, so the written length is compared too.
    if (result == 0 &&
        (std::memcmp(out.get(), expected.data(), expected.size() * 2) != 0 || out[expected.size()] != 0)) {
        std::fprintf(stderr, "length %zu: output differs from the reference's %zu units\n", length, expected.size());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Any length, so sequences cut by the length are met; then as the callers pass it,
    // the string length plus its terminator.
    Check(data, size);
    size_t text = strnlen(reinterpret_cast<const char*>(data), size);
    std::string terminated(reinterpret_cast<const char*>(data), text);
    Check(reinterpret_cast<const uint8_t*>(terminated.c_str()), text + 1);
    return 0;
}
