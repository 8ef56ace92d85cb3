/*
 * Formats UTF-16 text by printf rules, with the differences between dialects set by
 * WideFormatRules. FormatWide copies plain characters and has ReadDirective parse each directive.
 * Numbers are then written by snprintf from a rebuilt narrow directive, while text and characters
 * are padded here. The helpers share one va_list by reference, so they must take the arguments in
 * the order of the format: width, precision, then value.
 */
#include "platform/wide_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/codepage.h"

namespace plat {
namespace {

// One parsed directive. A width or precision of -1 means that none was given, which differs from
// an explicit 0.
struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;       // "", "h", "hh", "l", "ll", "j", "z", "t", "L"; I64 reads as "ll"
    char16_t conversion = 0;  // 0: the format ended inside the directive
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads the directive after a '%', taking the arguments of a * width or precision; p ends on
// its conversion, or on the terminator.
Directive ReadDirective(const WideFormatRules& rules, const char16_t*& p, va_list& args) {
    Directive directive;
    while (*p && std::u16string_view(u"-+ #0").find(*p) != std::u16string_view::npos)
        directive.flags += static_cast<char>(*p++);
    if (*p == u'*') {
        directive.width = va_arg(args, int);
        // As in C, a negative * width means left alignment: -8 becomes the flag '-' and width 8.
        if (directive.width < 0) {
            directive.flags += '-';
            directive.width = -directive.width;
        }
        ++p;
    } else {
        // The first digit replaces the -1: "12" goes from -1 to 1 and then to 12. A leading 0
        // never gets here, as the flag loop has taken it.
        for (; IsDigit(*p); ++p) directive.width = (directive.width < 0 ? 0 : directive.width * 10) + (*p - u'0');
    }
    if (*p == u'.') {
        ++p;
        // A point without digits means precision 0. A negative * precision stays negative, and the
        // later checks for >= 0 then treat it as not given.
        directive.precision = 0;
        if (*p == u'*') {
            directive.precision = va_arg(args, int);
            ++p;
        } else {
            for (; IsDigit(*p); ++p) directive.precision = directive.precision * 10 + (*p - u'0');
        }
    }
    if (rules.int64Length && std::u16string_view(p).starts_with(u"I64")) {
        directive.length = "ll";
        p += 3;
    } else {
        while (*p && std::u16string_view(u"hljztL").find(*p) != std::u16string_view::npos)
            directive.length += static_cast<char>(*p++);
    }
    directive.conversion = *p;
    return directive;
}

// The directive again as snprintf reads it, with the length of the argument actually taken.
std::string NarrowDirective(const Directive& directive, const char* length) {
    std::string s = "%" + directive.flags;
    if (directive.width >= 0) s += std::to_string(directive.width);
    if (directive.precision >= 0) s += "." + std::to_string(directive.precision);
    return s + length + static_cast<char>(directive.conversion);
}

template <typename T>
void PutNumber(std::u16string& out, const Directive& directive, const char* length, T value) {
    // length must match the type of T, because snprintf reads value by it: "ll" for long long, "L"
    // for long double.
    const std::string format = NarrowDirective(directive, length);
    char small[128];
    int n = std::snprintf(small, sizeof small, format.c_str(), value);
    // Zero is a valid result as well: "%.0d" with the value 0 writes nothing.
    if (n <= 0) return;
    std::string big;
    const char* text = small;
    // snprintf returns the full length even when it had to cut the text. A result of 128 does not
    // fit with its terminator, so the number is written again into 129 bytes.
    if (static_cast<size_t>(n) >= sizeof small) {
        big.resize(static_cast<size_t>(n) + 1);
        std::snprintf(big.data(), big.size(), format.c_str(), value);
        text = big.data();
    }
    // What snprintf writes for numbers is ASCII.
    for (int i = 0; i < n; ++i) out += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

// Pads with spaces even when the 0 flag is given. Width counts UTF-16 units: width 5 with "ab"
// adds three spaces, before the text or, with '-', after it.
void PutPadded(std::u16string& out, const Directive& directive, std::u16string_view text) {
    size_t pad =
        directive.width > 0 && static_cast<size_t>(directive.width) > text.size() ? directive.width - text.size() : 0;
    bool left = directive.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, u' ');
    out += text;
    if (left) out.append(pad, u' ');
}

// Takes the argument in the size the directive names, then widens it so that one "ll" format
// serves each case. The casts for h and hh cut off the upper bits first: "%hd" with 70000 prints
// 4464.
void PutSigned(std::u16string& out, const Directive& directive, va_list& args) {
    const std::string& l = directive.length;
    long long value;
    if (l == "ll" || l == "j") value = va_arg(args, long long);
    else if (l == "l") value = va_arg(args, long);
    else if (l == "z" || l == "t") value = va_arg(args, ptrdiff_t);
    else if (l == "hh") value = static_cast<signed char>(va_arg(args, int));
    else if (l == "h") value = static_cast<short>(va_arg(args, int));
    else value = va_arg(args, int);
    PutNumber(out, directive, "ll", value);
}

// The unsigned twin of PutSigned, also used for hex and octal. Narrowing before widening matters
// here too: "%hhx" with 0x1FF prints ff.
void PutUnsigned(std::u16string& out, const Directive& directive, va_list& args) {
    const std::string& l = directive.length;
    unsigned long long value;
    if (l == "ll" || l == "j") value = va_arg(args, unsigned long long);
    else if (l == "l") value = va_arg(args, unsigned long);
    else if (l == "z" || l == "t") value = va_arg(args, size_t);
    else if (l == "hh") value = static_cast<unsigned char>(va_arg(args, unsigned));
    else if (l == "h") value = static_cast<unsigned short>(va_arg(args, unsigned));
    else value = va_arg(args, unsigned);
    PutNumber(out, directive, "ll", value);
}

std::u16string TextArgument(const WideFormatRules& rules, const Directive& directive, va_list& args) {
    std::u16string text;
    // Plain %s takes wide text; %S and %hs take narrow text, converted from the code page in the
    // rules.
    if (directive.conversion == u'S' || directive.length == "h") {
        const char* narrow = va_arg(args, const char*);
        text = narrow ? MultiByteToWide(rules.narrowCodePage, narrow) : u"(null)";
    } else {
        const char16_t* wide = va_arg(args, const char16_t*);
        text = wide ? wide : u"(null)";
    }
    if (directive.precision >= 0 && static_cast<size_t>(directive.precision) < text.size())
        text.resize(static_cast<size_t>(directive.precision));
    return text;
}

}  // namespace

std::u16string FormatWide(const WideFormatRules& rules, const char16_t* format, va_list argsIn) {
    std::u16string out;
    if (!format) return out;
    va_list args;
    // The copy leaves the caller's list alone, and as a local variable it can be passed to the
    // helpers by reference. It needs the va_end below.
    va_copy(args, argsIn);
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        const char16_t* start = p++;
        Directive directive = ReadDirective(rules, p, args);
        switch (directive.conversion) {
            case u'%': out += u'%'; break;
            case u's':
            case u'S': PutPadded(out, directive, TextArgument(rules, directive, args)); break;
            case u'c': {
                // Characters arrive as int, because variadic arguments narrower than int are
                // promoted.
                char16_t c = static_cast<char16_t>(va_arg(args, int));
                PutPadded(out, directive, std::u16string_view(&c, 1));
                break;
            }
            case u'd':
            case u'i': PutSigned(out, directive, args); break;
            case u'u':
            case u'x':
            case u'X':
            case u'o': PutUnsigned(out, directive, args); break;
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                // A float arrives as double, so apart from L the length is dropped.
                if (directive.length == "L") PutNumber(out, directive, "L", va_arg(args, long double));
                else PutNumber(out, directive, "", va_arg(args, double));
                break;
            case u'p': PutNumber(out, directive, "", va_arg(args, void*)); break;
            case u'n':
                // The pointer is taken to keep later arguments in step, but nothing is stored
                // through it. Without the rule, %n is copied as text and no argument is taken.
                if (rules.countTakesPointer) {
                    (void)va_arg(args, int*);
                    break;
                }
                [[fallthrough]];
            default:
                // Copied as written, so a mistyped format shows in the text.
                out.append(start, directive.conversion ? p + 1 : p);
                // Steps back so that the loop's ++p lands on the terminator again and not past it.
                // For "50%" the text gains the lone '%' and the loop ends.
                if (!directive.conversion) --p;
                break;
        }
    }
    va_end(args);
    return out;
}

}  // namespace plat
