#pragma once
// The toolkit's wide string: UTF-16 text with the familiar MFC-like operations.

#include <cstdarg>
#include <string>
#include <string_view>

namespace ui {

class CDuiString {
public:
    CDuiString() = default;
    CDuiString(const char16_t* text, int length = -1);
    CDuiString(char16_t ch) : m_text(1, ch) {}
    CDuiString(std::u16string text) : m_text(std::move(text)) {}
    CDuiString(std::u16string_view text) : m_text(text) {}

    void Empty() { m_text.clear(); }
    // Empty, with the characters it held overwritten, for a password that is done with.
    void SecureEmpty();
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    // 0 outside the string, as reading the terminator would give.
    char16_t GetAt(int index) const;
    void SetAt(int index, char16_t ch);
    const char16_t* GetData() const { return m_text.c_str(); }
    operator const char16_t*() const { return m_text.c_str(); }
    char16_t operator[](int index) const { return GetAt(index); }
    const std::u16string& str() const { return m_text; }

    void Assign(const char16_t* text, int length = -1);
    void Append(const char16_t* text);

    CDuiString& operator=(const char16_t* text);
    CDuiString& operator=(char16_t ch);
    CDuiString& operator+=(const CDuiString& other);
    CDuiString& operator+=(const char16_t* text);
    CDuiString& operator+=(char16_t ch);
    friend CDuiString operator+(const CDuiString& a, const CDuiString& b) { return CDuiString(a.m_text + b.m_text); }
    friend CDuiString operator+(const CDuiString& a, const char16_t* b) { return a + CDuiString(b); }
    friend CDuiString operator+(const char16_t* a, const CDuiString& b) { return CDuiString(a) + b; }

    friend bool operator==(const CDuiString& a, const CDuiString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CDuiString& a, const char16_t* b) { return a.Compare(b) == 0; }
    friend bool operator<(const CDuiString& a, const CDuiString& b) { return a.m_text < b.m_text; }

    // <0, 0 or >0 like wcscmp; a null text compares as empty.
    int Compare(const char16_t* text) const;
    int CompareNoCase(const char16_t* text) const;

    void MakeUpper();
    void MakeLower();

    // Clamped to the string: Left(-1) is empty, Left(99) of "abc" is "abc".
    CDuiString Left(int count) const;
    CDuiString Mid(int position, int count = -1) const;
    CDuiString Right(int count) const;

    // Index of the first match at or after position, -1 when there is none.
    int Find(char16_t ch, int position = 0) const;
    int Find(const char16_t* text, int position = 0) const;
    int ReverseFind(char16_t ch) const;
    // Number of replacements.
    int Replace(const char16_t* from, const char16_t* to);
    // Removes count characters at index, in place (clamped to the string); the new length.
    int Delete(int index, int count = 1);

    // printf conventions on a wide format: %s and %ls take const char16_t*, %hs and %S
    // take a UTF-8 const char*, %c a char16_t, numbers as in C with I64 as ll; %n takes
    // its pointer and writes nothing. Returns the new length.
    int Format(const char16_t* format, ...);
    int FormatV(const char16_t* format, va_list args);

private:
    std::u16string m_text;
};

// The formatting engine behind Format, for callers that hold a va_list.
std::u16string FormatWideV(const char16_t* format, va_list args);

// Simple case mapping: ASCII and Latin-1.
char16_t ToLowerWide(char16_t ch);
char16_t ToUpperWide(char16_t ch);

}  // namespace ui
