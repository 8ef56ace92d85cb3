// The scenario parser over arbitrary text. Checked: each line gives at most one command
// or error, in line order; and every line's words, written back in quotes, split into the
// same words again, so a whole script written back parses to the same commands.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/runner/Script.h"

namespace {

[[noreturn]] void Fail(const char* what, int line) {
    std::fprintf(stderr, "line %d: %s\n", line, what);
    std::abort();
}

// A quoted word as one text; a plain one as an empty text and its text, which the
// splitter takes as one plain word whatever it holds.
std::string Quote(const scenario::Word& w) {
    std::string out = w.quoted ? "\"" : "\"\"\"";
    for (char c : w.text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out + '"';
}

std::string Line(const std::vector<scenario::Word>& words) {
    std::string line;
    for (const scenario::Word& w : words) line += (line.empty() ? "" : " ") + Quote(w);
    return line;
}

bool Same(const std::vector<scenario::Word>& a, const std::vector<scenario::Word>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].text != b[i].text || a[i].quoted != b[i].quoted) return false;
    return true;
}

// The words a command was written with: the verb's words, then its arguments, except
// that langfile names its file before the action.
std::vector<scenario::Word> WordsOf(const scenario::Command& c) {
    std::vector<scenario::Word> words;
    std::string_view verb = c.verb;
    size_t at = 0;
    while (at <= verb.size()) {
        size_t blank = verb.find(' ', at);
        words.push_back({std::string(verb.substr(at, blank - at)), false});
        if (blank == std::string_view::npos) break;
        at = blank + 1;
    }
    std::vector<scenario::Word> args = c.args;
    if (verb.starts_with("langfile ")) {
        words.insert(words.begin() + 1, args.front());
        args.erase(args.begin());
    }
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int lines = 0;
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        ++lines;
        std::vector<scenario::Word> words, again;
        std::string error;
        if (scenario::SplitLine(line, &words, &error) &&
            (!scenario::SplitLine(Line(words), &again, &error) || !Same(words, again)))
            Fail("words written back split differently", lines);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }

    scenario::Script script = scenario::ParseScript(text);
    if (script.commands.size() + script.errors.size() > static_cast<size_t>(lines))
        Fail("more results than lines", lines);
    std::string written;
    int previous = 0;
    for (const scenario::Command& c : script.commands) {
        if (c.line <= previous || c.line > lines) Fail("a command out of line order", c.line);
        previous = c.line;
        written += Line(WordsOf(c)) + "\n";
    }
    scenario::Script back = scenario::ParseScript(written);
    if (!back.errors.empty() || back.commands.size() != script.commands.size())
        Fail("a script written back does not parse to the same commands", 0);
    for (size_t i = 0; i < back.commands.size(); ++i) {
        if (back.commands[i].verb != script.commands[i].verb || !Same(back.commands[i].args, script.commands[i].args))
            Fail("a command written back parses differently", script.commands[i].line);
    }
    return 0;
}
