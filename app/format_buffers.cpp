/*
 * Both functions format into a caller's fixed array and end it with a terminator. The narrow one
 * relies on vsnprintf to cut, the wide one formats into a string first and cuts while copying.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/conversions.h"
#include "platform/codepage.h"
#include "platform/wide_format.h"

void FormatToBufferA(char (&buffer)[260], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Overlong text returns a count of 260 or more and is already cut and terminated.
    if (n < 0) buffer[0] = '\0';
}

namespace {

// Narrow text is the system's ANSI; I64 and %n are not conversions here.
constexpr plat::WideFormatRules kBufferRules{
    .narrowCodePage = plat::CP_ACP, .int64Length = false, .countTakesPointer = false};

}  // namespace

void FormatToBufferW(char16_t (&buffer)[260], const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::u16string text = plat::FormatWide(kBufferRules, format, args);
    va_end(args);
    // A 300-unit result copies 259 units and puts the terminator at index 259.
    const size_t length = std::min(text.size(), std::size(buffer) - 1);
    std::copy_n(text.begin(), length, buffer);
    buffer[length] = 0;
}
