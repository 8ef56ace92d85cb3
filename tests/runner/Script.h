#pragma once
// Scenario files: one command a line, in the drive's words (sim/WordReader.h), '#'
// starting a comment. Every line is checked against the command table before anything
// runs, so a typo fails the scenario at once with its line number.

#include <string>
#include <string_view>
#include <vector>

#include "sim/WordReader.h"

namespace scenario {

// The drive's words and the scenario's are read alike, so a drive command passes on
// exactly the words sim::SplitWords gives its line.
using Word = sim::Word;

struct Command {
    int line = 0;
    std::string verb;        // "click", "expect text", "expect drive fails", ...
    std::vector<Word> args;  // the words after the verb
};

struct ParseError {
    int line = 0;
    std::string message;
};

struct Script {
    std::vector<Command> commands;
    std::vector<ParseError> errors;
};

// Splits one line into words; false with *error on a malformed text. A '#' at the start
// of a word begins a comment, except "#<digit>" after the first word (a row index).
bool SplitLine(std::string_view line, std::vector<Word>* words, std::string* error);

// Parses and checks every line.
Script ParseScript(std::string_view text);

// The integer forms scenarios use: decimal, or hexadecimal with 0x.
bool ParseNumber(std::string_view text, long long* value);

}  // namespace scenario
