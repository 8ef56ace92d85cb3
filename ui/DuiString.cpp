/*
 * Implements the UTF-16 string on top of one std::u16string, with int lengths and positions, and
 * -1 for "not found". Indexes are checked before they reach the standard string, so a position
 * outside the text yields an empty result, a zero character or no change instead of an exception.
 * Null text is taken as empty. Formatting runs from Format through FormatV to FormatWideV, which
 * passes the arguments to the platform formatter under this toolkit's rules.
 */
#include "ui/DuiString.h"

#include <string>

#include "platform/codepage.h"
#include "platform/secure_zero.h"
#include "platform/wide_format.h"

namespace ui {

char16_t ToLowerWide(char16_t ch) {
    if (ch >= u'A' && ch <= u'Z') return static_cast<char16_t>(ch + 32);
    // Latin-1 capitals lie 32 below their small letters, so 0xC9 becomes 0xE9. 0xD7 is the
    // multiplication sign, which has no case.
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return static_cast<char16_t>(ch + 32);
    return ch;
}

char16_t ToUpperWide(char16_t ch) {
    if (ch >= u'a' && ch <= u'z') return static_cast<char16_t>(ch - 32);
    // 0xF7 is the division sign. 0xFF stays as it is, because its capital lies outside Latin-1.
    if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return static_cast<char16_t>(ch - 32);
    return ch;
}

CDuiString::CDuiString(const char16_t* text, int length) { Assign(text, length); }

void CDuiString::SecureEmpty() { plat::SecureZeroString(m_text); }

char16_t CDuiString::GetAt(int index) const { return index >= 0 && index < GetLength() ? m_text[index] : u'\0'; }

void CDuiString::SetAt(int index, char16_t ch) {
    if (index >= 0 && index < GetLength()) m_text[index] = ch;
}

void CDuiString::Assign(const char16_t* text, int length) {
    if (!text) {
        m_text.clear();
        return;
    }
    // The view runs to the terminator first, so text must be terminated even when a length is
    // given. The length can only shorten it: 5 with "abc" still gives "abc", and a negative one
    // takes everything.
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
    // Past its end a string reads as 0, so the shorter one sorts first: "ab" against "ABC" meets 0
    // and 'c' at index 2 and gives -1.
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
    // A negative position moves to the start without shortening count: Mid(-2, 3) of "abcdef" is
    // "abc".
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
    // A position equal to the length is allowed, so empty text is found there.
    if (!text || position < 0 || position > GetLength()) return -1;
    auto at = m_text.find(text, position);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(char16_t ch) const {
    auto at = m_text.rfind(ch);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Delete(int index, int count) {
    if (index >= 0 && index < GetLength() && count > 0)
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

int CDuiString::Replace(const char16_t* from, const char16_t* to) {
    std::u16string_view needle(from ? from : u"");
    std::u16string_view with(to ? to : u"");
    // Empty text matches everywhere, and the loop below would never end.
    if (needle.empty()) return 0;
    int count = 0;
    // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" gives
    // "aabaa" and 2.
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
    // The result is complete before it replaces the old text, so an argument may point into this
    // same string.
    m_text = FormatWideV(format, args);
    return GetLength();
}

namespace {

// Narrow text is UTF-8, as the libraries beneath speak it.
constexpr plat::WideFormatRules kStringRules{
    .narrowCodePage = plat::CP_UTF8, .int64Length = true, .countTakesPointer = true};

}  // namespace

std::u16string FormatWideV(const char16_t* format, va_list args) {
    return plat::FormatWide(kStringRules, format, args);
}

}  // namespace ui
