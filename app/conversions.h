#pragma once
// Text conversions between UTF-16, the system ANSI code page and UTF-8, and the size
// formatter. Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::string WideToAnsi(std::u16string_view text);
std::u16string AnsiToWide(const char* text);
std::string Utf8ToAnsi(const char* text);
std::string AnsiToUtf8(const char* text);

// At most 26 UTF-16 units into a 256-byte buffer: 0, -92 (broken or cut surrogate pair),
// -63 (no room).
int Utf16ToUtf8(const char16_t* text, char* out256);

// At most 26 UTF-16 units plus the terminator into a 27-unit buffer: 0, -1 (bad lead byte
// or truncated sequence), -3 (more than 26 units needed).
int Utf8ToUtf16(const uint8_t* bytes, int length, char16_t* out27);

// "%.2lf%s" with "GB", "MB", "KB" or no unit.
std::u16string FormatSize(int64_t bytes);

// printf into a 260-unit buffer, cut to fit. Conversions: %s (const char16_t*), %hs and
// %S (const char*, ANSI), %c, %d %i %u %x %X %o with hh h l ll z j t, %f %e %g %a (L for
// long double), %p and %%; flags, width and precision (also *) as in printf. Any other
// conversion, %n included, is copied as text and takes no argument.
void FormatToBufferW(char16_t (&buffer)[260], const char16_t* format, ...);
// printf into a 260-byte buffer, cut to fit.
void FormatToBufferA(char (&buffer)[260], const char* format, ...) __attribute__((format(printf, 2, 3)));
