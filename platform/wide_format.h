#pragma once
// printf over a UTF-16 format, read the same way for every caller; the few points on
// which callers differ are their rules. Stateless; any thread.

#include <cstdarg>
#include <string>

namespace plat {

struct WideFormatRules {
    // The code page of the const char* text that %hs and %S take.
    unsigned narrowCodePage;
    // "I64" is the length of a 64-bit integer, like ll; without it %I64d is copied as text.
    bool int64Length;
    // %n takes its int* and writes nothing; without it %n is copied as text and takes nothing.
    bool countTakesPointer;
};

// Conversions: %s (const char16_t*; %hs and %S const char*), %c (a char16_t, passed as
// int), %d %i %u %x %X %o with the lengths hh h l ll j z t, %f %F %e %E %g %G %a %A (L for
// long double), %p and %%. Flags, width and precision, also *, as in printf; precision
// has no effect on %c, and a null text prints "(null)". Any other conversion, and one the
// format ends inside, is copied as written and takes no argument beyond its *.
std::u16string FormatWide(const WideFormatRules& rules, const char16_t* format, va_list args);

}  // namespace plat
