#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/conversions.h"

void FormatToBufferA(char (&buffer)[260], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = '\0';
}

namespace {

// Fills a fixed wide buffer and silently drops what does not fit.
class WideSink {
public:
    explicit WideSink(char16_t (&buffer)[260]) : m_buffer(buffer) {}
    void Put(char16_t c) {
        if (m_length < 259)
            m_buffer[m_length++] = c;
    }
    void PutAscii(const char* text) {
        for (; *text; ++text)
            Put(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    }
    void Finish() { m_buffer[m_length] = 0; }

private:
    char16_t (&m_buffer)[260];
    size_t m_length = 0;
};

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;
    char conversion = 0;
};

// Everything but the conversion letter, for handing numbers to snprintf.
std::string NarrowSpec(const Spec& spec) {
    std::string s = "%" + spec.flags;
    if (spec.width >= 0)
        s += std::to_string(spec.width);
    if (spec.precision >= 0)
        s += "." + std::to_string(spec.precision);
    return s;
}

void PutPadded(WideSink& sink, const Spec& spec, const std::u16string& text) {
    size_t length = text.size();
    if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < length)
        length = static_cast<size_t>(spec.precision);
    size_t pad = spec.width > 0 && static_cast<size_t>(spec.width) > length ? spec.width - length : 0;
    bool left = spec.flags.find('-') != std::string::npos;
    if (!left)
        for (size_t i = 0; i < pad; ++i)
            sink.Put(u' ');
    for (size_t i = 0; i < length; ++i)
        sink.Put(text[i]);
    if (left)
        for (size_t i = 0; i < pad; ++i)
            sink.Put(u' ');
}

template <typename T>
void PutNumber(WideSink& sink, const Spec& spec, const char* lengthForPrintf, T value) {
    std::string narrow = NarrowSpec(spec) + lengthForPrintf + spec.conversion;
    char text[512];
    int n = std::snprintf(text, sizeof text, narrow.c_str(), value);
    if (n > 0)
        sink.PutAscii(text);
}

void PutInteger(WideSink& sink, const Spec& spec, va_list& args) {
    bool isSigned = spec.conversion == 'd' || spec.conversion == 'i';
    const std::string& l = spec.length;
    if (l == "ll" || l == "j") {
        if (isSigned)
            PutNumber(sink, spec, "ll", static_cast<long long>(va_arg(args, long long)));
        else
            PutNumber(sink, spec, "ll", static_cast<unsigned long long>(va_arg(args, unsigned long long)));
    } else if (l == "l" || l == "z" || l == "t") {
        if (isSigned)
            PutNumber(sink, spec, "l", static_cast<long>(va_arg(args, long)));
        else
            PutNumber(sink, spec, "l", static_cast<unsigned long>(va_arg(args, unsigned long)));
    } else {
        int value = va_arg(args, int);
        if (l == "hh")
            value = isSigned ? static_cast<signed char>(value) : static_cast<unsigned char>(value);
        else if (l == "h")
            value = isSigned ? static_cast<short>(value) : static_cast<unsigned short>(value);
        if (isSigned)
            PutNumber(sink, spec, "", value);
        else
            PutNumber(sink, spec, "", static_cast<unsigned>(value));
    }
}

std::u16string FromNarrow(const char* text) { return text ? AnsiToWide(text) : u"(null)"; }

std::u16string FromWide(const char16_t* text) { return text ? std::u16string(text) : u"(null)"; }

}  // namespace

void FormatToBufferW(char16_t (&buffer)[260], const char16_t* format, ...) {
    WideSink sink(buffer);
    va_list args;
    va_start(args, format);
    for (const char16_t* p = format; p && *p; ++p) {
        if (*p != u'%') {
            sink.Put(*p);
            continue;
        }
        const char16_t* start = p++;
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
            for (; *p >= u'0' && *p <= u'9'; ++p)
                spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (*p - u'0');
        }
        if (*p == u'.') {
            ++p;
            spec.precision = 0;
            if (*p == u'*') {
                spec.precision = va_arg(args, int);
                ++p;
            } else {
                for (; *p >= u'0' && *p <= u'9'; ++p)
                    spec.precision = spec.precision * 10 + (*p - u'0');
            }
        }
        while (*p && std::u16string_view(u"hljztL").find(*p) != std::u16string_view::npos)
            spec.length += static_cast<char>(*p++);
        spec.conversion = static_cast<char>(*p);
        switch (*p) {
        case u'%': sink.Put(u'%'); break;
        case u's':
            PutPadded(sink, spec, spec.length == "h" ? FromNarrow(va_arg(args, const char*))
                                                      : FromWide(va_arg(args, const char16_t*)));
            break;
        case u'S': PutPadded(sink, spec, FromNarrow(va_arg(args, const char*))); break;
        case u'c':
            PutPadded(sink, spec, std::u16string(1, static_cast<char16_t>(va_arg(args, int))));
            break;
        case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
            PutInteger(sink, spec, args);
            break;
        case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
            if (spec.length == "L")
                PutNumber(sink, spec, "L", va_arg(args, long double));
            else
                PutNumber(sink, spec, "", va_arg(args, double));
            break;
        case u'p': PutNumber(sink, spec, "", va_arg(args, void*)); break;
        default:
            // Unknown (and %n): written as it stands, no argument taken.
            for (const char16_t* q = start; q <= p && *q; ++q)
                sink.Put(*q);
            if (!*p)
                --p;
            break;
        }
    }
    va_end(args);
    sink.Finish();
}
