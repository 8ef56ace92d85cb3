#include "ui/DuiString.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/secure_zero.h"
#include "ui/Utf.h"

namespace ui {

char16_t ToLowerWide(char16_t ch) {
    if (ch >= u'A' && ch <= u'Z') return static_cast<char16_t>(ch + 32);
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return static_cast<char16_t>(ch + 32);
    return ch;
}

char16_t ToUpperWide(char16_t ch) {
    if (ch >= u'a' && ch <= u'z') return static_cast<char16_t>(ch - 32);
    if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return static_cast<char16_t>(ch - 32);
    return ch;
}

CDuiString::CDuiString(const char16_t* text, int length) { Assign(text, length); }

void CDuiString::SecureEmpty() { plat::SecureZeroString(m_text); }

char16_t CDuiString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? m_text[index] : u'\0';
}

void CDuiString::SetAt(int index, char16_t ch) {
    if (index >= 0 && index < GetLength()) m_text[index] = ch;
}

void CDuiString::Assign(const char16_t* text, int length) {
    if (!text) {
        m_text.clear();
        return;
    }
    std::u16string_view view(text);
    if (length >= 0 && static_cast<size_t>(length) < view.size()) view = view.substr(0, length);
    m_text.assign(view);
}

void CDuiString::Append(const char16_t* text) {
    if (text) m_text += text;
}

CDuiString& CDuiString::operator=(const char16_t* text) {
    Assign(text);
    return *this;
}

CDuiString& CDuiString::operator=(char16_t ch) {
    m_text.assign(1, ch);
    return *this;
}

CDuiString& CDuiString::operator+=(const CDuiString& other) {
    m_text += other.m_text;
    return *this;
}

CDuiString& CDuiString::operator+=(const char16_t* text) {
    Append(text);
    return *this;
}

CDuiString& CDuiString::operator+=(char16_t ch) {
    m_text += ch;
    return *this;
}

int CDuiString::Compare(const char16_t* text) const {
    int r = m_text.compare(text ? text : u"");
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CDuiString::CompareNoCase(const char16_t* text) const {
    std::u16string_view other(text ? text : u"");
    for (size_t i = 0;; ++i) {
        char16_t a = i < m_text.size() ? ToLowerWide(m_text[i]) : 0;
        char16_t b = i < other.size() ? ToLowerWide(other[i]) : 0;
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
}

void CDuiString::MakeUpper() {
    for (auto& ch : m_text) ch = ToUpperWide(ch);
}

void CDuiString::MakeLower() {
    for (auto& ch : m_text) ch = ToLowerWide(ch);
}

CDuiString CDuiString::Left(int count) const {
    if (count <= 0) return {};
    return CDuiString(std::u16string(m_text.substr(0, count)));
}

CDuiString CDuiString::Mid(int position, int count) const {
    if (position < 0) position = 0;
    if (position >= GetLength()) return {};
    if (count < 0) return CDuiString(m_text.substr(position));
    return CDuiString(m_text.substr(position, count));
}

CDuiString CDuiString::Right(int count) const {
    if (count <= 0) return {};
    if (count >= GetLength()) return *this;
    return CDuiString(m_text.substr(m_text.size() - count));
}

int CDuiString::Find(char16_t ch, int position) const {
    if (position < 0 || position > GetLength()) return -1;
    auto at = m_text.find(ch, position);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Find(const char16_t* text, int position) const {
    if (!text || position < 0 || position > GetLength()) return -1;
    auto at = m_text.find(text, position);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(char16_t ch) const {
    auto at = m_text.rfind(ch);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Delete(int index, int count) {
    if (index >= 0 && index < GetLength() && count > 0) m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

int CDuiString::Replace(const char16_t* from, const char16_t* to) {
    std::u16string_view needle(from ? from : u"");
    std::u16string_view with(to ? to : u"");
    if (needle.empty()) return 0;
    int count = 0;
    for (size_t at = m_text.find(needle); at != std::u16string::npos; at = m_text.find(needle, at + with.size())) {
        m_text.replace(at, needle.size(), with);
        ++count;
    }
    return count;
}

int CDuiString::Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatV(format, args);
    va_end(args);
    return n;
}

int CDuiString::FormatV(const char16_t* format, va_list args) {
    m_text = FormatWideV(format, args);
    return GetLength();
}

namespace {

struct Spec {
    std::string flags;
    int width = -1;
    int precision = -1;
    std::string length;  // "", "h", "hh", "l", "ll", "z", "j", "t", "L", "I64"
    char conversion = 0;
};

void Pad(std::u16string& out, std::u16string_view body, const Spec& spec) {
    int pad = spec.width - static_cast<int>(body.size());
    bool left = spec.flags.find('-') != std::string::npos;
    if (pad > 0 && !left) out.append(pad, u' ');
    out += body;
    if (pad > 0 && left) out.append(pad, u' ');
}

// Rebuilds the narrow conversion for snprintf, with the length modifier that matches
// the argument type we pulled.
std::string NarrowSpec(const Spec& spec, const char* length) {
    std::string s = "%" + spec.flags;
    if (spec.width >= 0) s += std::to_string(spec.width);
    if (spec.precision >= 0) s += "." + std::to_string(spec.precision);
    s += length;
    s += spec.conversion;
    return s;
}

template <typename T>
std::u16string Snprintf(const std::string& fmt, T value) {
    char buffer[512];
    int n = std::snprintf(buffer, sizeof buffer, fmt.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return FromUtf8(std::string_view(buffer, n));
    std::string big(n + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    big.resize(n);
    return FromUtf8(big);
}

}  // namespace

std::u16string FormatWideV(const char16_t* format, va_list argsIn) {
    std::u16string out;
    if (!format) return out;
    va_list args;
    va_copy(args, argsIn);
    for (const char16_t* p = format; *p;) {
        if (*p != u'%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == u'%') {
            out += u'%';
            ++p;
            continue;
        }
        Spec spec;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') spec.flags += static_cast<char>(*p++);
        if (*p == u'*') {
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.flags += '-';
                spec.width = -spec.width;
            }
            ++p;
        } else if (*p >= u'0' && *p <= u'9') {
            spec.width = 0;
            while (*p >= u'0' && *p <= u'9') spec.width = spec.width * 10 + (*p++ - u'0');
        }
        if (*p == u'.') {
            ++p;
            spec.precision = 0;
            if (*p == u'*') {
                spec.precision = va_arg(args, int);
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') spec.precision = spec.precision * 10 + (*p++ - u'0');
            }
        }
        if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            spec.length = "ll";
            p += 3;
        } else {
            while (*p == u'h' || *p == u'l' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'L') spec.length += static_cast<char>(*p++);
        }
        if (!*p) break;
        spec.conversion = static_cast<char>(*p++);
        const std::string& len = spec.length;
        switch (spec.conversion) {
            case 'd':
            case 'i': {
                long long v = len == "ll" || len == "j" ? va_arg(args, long long)
                              : len == "l"              ? va_arg(args, long)
                              : len == "z" || len == "t" ? static_cast<long long>(va_arg(args, intptr_t))
                                                         : va_arg(args, int);
                if (len == "h") v = static_cast<short>(v);
                if (len == "hh") v = static_cast<signed char>(v);
                out += Snprintf(NarrowSpec(spec, "ll"), v);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                unsigned long long v = len == "ll" || len == "j" ? va_arg(args, unsigned long long)
                                       : len == "l"              ? va_arg(args, unsigned long)
                                       : len == "z" || len == "t" ? static_cast<unsigned long long>(va_arg(args, uintptr_t))
                                                                  : va_arg(args, unsigned);
                if (len == "h") v = static_cast<unsigned short>(v);
                if (len == "hh") v = static_cast<unsigned char>(v);
                out += Snprintf(NarrowSpec(spec, "ll"), v);
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (len == "L") out += Snprintf(NarrowSpec(spec, "L"), va_arg(args, long double));
                else out += Snprintf(NarrowSpec(spec, ""), va_arg(args, double));
                break;
            case 'p':
                out += Snprintf(NarrowSpec(spec, ""), va_arg(args, void*));
                break;
            case 'c': {
                char16_t ch = static_cast<char16_t>(va_arg(args, int));
                Pad(out, std::u16string_view(&ch, 1), spec);
                break;
            }
            case 's':
            case 'S': {
                bool narrow = spec.conversion == 'S' || len == "h";
                std::u16string text;
                if (narrow) {
                    const char* s = va_arg(args, const char*);
                    text = s ? FromUtf8(s) : u"(null)";
                } else {
                    const char16_t* s = va_arg(args, const char16_t*);
                    text = s ? s : u"(null)";
                }
                if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < text.size()) text.resize(spec.precision);
                Pad(out, text, spec);
                break;
            }
            case 'n':
                (void)va_arg(args, int*);
                break;
            default:
                // An unknown conversion is printed as written, so a typo stays visible.
                out += u'%';
                out += static_cast<char16_t>(spec.conversion);
                break;
        }
    }
    va_end(args);
    return out;
}

}  // namespace ui
