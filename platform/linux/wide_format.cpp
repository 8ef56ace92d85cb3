#include "platform/wide_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/codepage.h"

namespace plat {
namespace {

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;       // "", "h", "hh", "l", "ll", "j", "z", "t", "L"; I64 reads as "ll"
    char16_t conversion = 0;  // 0: the format ended inside the spec
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads the spec after a '%', taking the arguments of a * width or precision; p ends on
// its conversion, or on the terminator.
Spec ReadSpec(const WideFormatRules& rules, const char16_t*& p, va_list& args) {
    Spec spec;
    while (*p && std::u16string_view(u"-+ #0").find(*p) != std::u16string_view::npos)
        spec.flags += static_cast<char>(*p++);
    if (*p == u'*') {
        spec.width = va_arg(args, int);
        if (spec.width < 0) {
            spec.flags += '-';
            spec.width = -spec.width;
        }
        ++p;
    } else {
        for (; IsDigit(*p); ++p) spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (*p - u'0');
    }
    if (*p == u'.') {
        ++p;
        spec.precision = 0;
        if (*p == u'*') {
            spec.precision = va_arg(args, int);
            ++p;
        } else {
            for (; IsDigit(*p); ++p) spec.precision = spec.precision * 10 + (*p - u'0');
        }
    }
    if (rules.int64Length && std::u16string_view(p).starts_with(u"I64")) {
        spec.length = "ll";
        p += 3;
    } else {
        while (*p && std::u16string_view(u"hljztL").find(*p) != std::u16string_view::npos)
            spec.length += static_cast<char>(*p++);
    }
    spec.conversion = *p;
    return spec;
}

// The spec again as snprintf reads it, with the length of the argument actually taken.
std::string NarrowSpec(const Spec& spec, const char* length) {
    std::string s = "%" + spec.flags;
    if (spec.width >= 0) s += std::to_string(spec.width);
    if (spec.precision >= 0) s += "." + std::to_string(spec.precision);
    return s + length + static_cast<char>(spec.conversion);
}

template <typename T>
void PutNumber(std::u16string& out, const Spec& spec, const char* length, T value) {
    const std::string format = NarrowSpec(spec, length);
    char small[128];
    int n = std::snprintf(small, sizeof small, format.c_str(), value);
    if (n <= 0) return;
    std::string big;
    const char* text = small;
    if (static_cast<size_t>(n) >= sizeof small) {
        big.resize(static_cast<size_t>(n) + 1);
        std::snprintf(big.data(), big.size(), format.c_str(), value);
        text = big.data();
    }
    // What snprintf writes for numbers is ASCII.
    for (int i = 0; i < n; ++i) out += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

void PutPadded(std::u16string& out, const Spec& spec, std::u16string_view text) {
    size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > text.size() ? spec.width - text.size() : 0;
    bool left = spec.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, u' ');
    out += text;
    if (left) out.append(pad, u' ');
}

void PutSigned(std::u16string& out, const Spec& spec, va_list& args) {
    const std::string& l = spec.length;
    long long value;
    if (l == "ll" || l == "j") value = va_arg(args, long long);
    else if (l == "l") value = va_arg(args, long);
    else if (l == "z" || l == "t") value = va_arg(args, ptrdiff_t);
    else if (l == "hh") value = static_cast<signed char>(va_arg(args, int));
    else if (l == "h") value = static_cast<short>(va_arg(args, int));
    else value = va_arg(args, int);
    PutNumber(out, spec, "ll", value);
}

void PutUnsigned(std::u16string& out, const Spec& spec, va_list& args) {
    const std::string& l = spec.length;
    unsigned long long value;
    if (l == "ll" || l == "j") value = va_arg(args, unsigned long long);
    else if (l == "l") value = va_arg(args, unsigned long);
    else if (l == "z" || l == "t") value = va_arg(args, size_t);
    else if (l == "hh") value = static_cast<unsigned char>(va_arg(args, unsigned));
    else if (l == "h") value = static_cast<unsigned short>(va_arg(args, unsigned));
    else value = va_arg(args, unsigned);
    PutNumber(out, spec, "ll", value);
}

std::u16string TextArgument(const WideFormatRules& rules, const Spec& spec, va_list& args) {
    std::u16string text;
    if (spec.conversion == u'S' || spec.length == "h") {
        const char* narrow = va_arg(args, const char*);
        text = narrow ? MultiByteToWide(rules.narrowCodePage, narrow) : u"(null)";
    } else {
        const char16_t* wide = va_arg(args, const char16_t*);
        text = wide ? wide : u"(null)";
    }
    if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < text.size())
        text.resize(static_cast<size_t>(spec.precision));
    return text;
}

}  // namespace

std::u16string FormatWide(const WideFormatRules& rules, const char16_t* format, va_list argsIn) {
    std::u16string out;
    if (!format) return out;
    va_list args;
    va_copy(args, argsIn);
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        const char16_t* start = p++;
        Spec spec = ReadSpec(rules, p, args);
        switch (spec.conversion) {
            case u'%': out += u'%'; break;
            case u's':
            case u'S': PutPadded(out, spec, TextArgument(rules, spec, args)); break;
            case u'c': {
                char16_t c = static_cast<char16_t>(va_arg(args, int));
                PutPadded(out, spec, std::u16string_view(&c, 1));
                break;
            }
            case u'd':
            case u'i': PutSigned(out, spec, args); break;
            case u'u':
            case u'x':
            case u'X':
            case u'o': PutUnsigned(out, spec, args); break;
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                if (spec.length == "L") PutNumber(out, spec, "L", va_arg(args, long double));
                else PutNumber(out, spec, "", va_arg(args, double));
                break;
            case u'p': PutNumber(out, spec, "", va_arg(args, void*)); break;
            case u'n':
                if (rules.countTakesPointer) {
                    (void)va_arg(args, int*);
                    break;
                }
                [[fallthrough]];
            default:
                // Copied as written, so a mistyped format shows in the text.
                out.append(start, spec.conversion ? p + 1 : p);
                if (!spec.conversion) --p;
                break;
        }
    }
    va_end(args);
    return out;
}

}  // namespace plat
