/*
 * Splits a line into words in one forward pass. AtWord moves the shared position m_at to the next
 * word, Read collects that word up to a blank, and ReadText takes over inside quotes, where blanks
 * no longer end it.
 */
#include "sim/WordReader.h"

#include <cctype>

namespace sim {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

bool WordReader::AtWord() {
    while (m_at < m_line.size() && IsBlank(m_line[m_at])) ++m_at;
    return m_at < m_line.size();
}

// Call AtWord first: on a blank this returns an empty word and does not advance.
bool WordReader::Read(Word* word, std::string* error) {
    word->text.clear();
    bool wholeQuoted = m_at < m_line.size() && m_line[m_at] == '"';
    bool sawQuote = false;
    while (m_at < m_line.size() && !IsBlank(m_line[m_at])) {
        if (m_line[m_at] != '"') {
            word->text += m_line[m_at++];
            wholeQuoted = false;
            continue;
        }
        if (sawQuote) wholeQuoted = false;  // a second text in the same word
        sawQuote = true;
        ++m_at;
        if (!ReadText(&word->text, error)) return false;
    }
    // "a b" counts as quoted; A:"admin" and "a""b" do not, though both lose their quotes.
    word->quoted = wholeQuoted;
    return true;
}

bool WordReader::ReadText(std::string* text, std::string* error) {
    while (m_at < m_line.size()) {
        char c = m_line[m_at++];
        if (c == '"') return true;
        if (c != '\\') {
            *text += c;
            continue;
        }
        // A backslash ending the line is reported as a missing closing quote.
        if (m_at >= m_line.size()) break;
        char e = m_line[m_at++];
        if (e == 'n') {
            *text += '\n';
        } else if (e == '"' || e == '\\') {
            *text += e;
        } else if (e == 'x' && m_at + 2 <= m_line.size() && HexDigit(m_line[m_at]) >= 0 &&
                   HexDigit(m_line[m_at + 1]) >= 0) {
            // Any byte, for files that are no text.
            *text += static_cast<char>(HexDigit(m_line[m_at]) * 16 + HexDigit(m_line[m_at + 1]));
            // The digits are skipped only once both are known to be valid: \x41 gives 4 * 16 + 1 =
            // 65, 'A'.
            m_at += 2;
        } else {
            *error = std::string("unknown escape \\") + e;
            return false;
        }
    }
    *error = "text without its closing quote";
    return false;
}

}  // namespace sim
