#pragma once
// The one lexer of the drive's words, which scenario files share: words separated by
// blanks (space, tab, carriage return); double quotes hold a text with blanks in it and
// the escapes \" \\ \n and \xHH (any byte, two hexadecimal digits); a quoted part inside
// a word is taken without its quotes (fingers=A:"admin",B:"bob").

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

struct Word {
    std::string text;     // quotes removed, escapes resolved
    bool quoted = false;  // the whole word was one quoted text
};

// Reads a line word by word, so a reader can look at each word's start first (a scenario
// file's comments begin there).
class WordReader {
public:
    explicit WordReader(std::string_view line) : m_line(line) {}

    // Skips blanks; false at the end of the line.
    bool AtWord();
    // The line from the next word on.
    std::string_view Rest() const { return m_line.substr(m_at); }
    // Reads the word that starts here; false with *error on an unknown escape or a text
    // without its closing quote.
    bool Read(Word* word, std::string* error);

private:
    // Inside a text, after its opening quote.
    bool ReadText(std::string* text, std::string* error);

    std::string_view m_line;
    size_t m_at = 0;
};

}  // namespace sim
