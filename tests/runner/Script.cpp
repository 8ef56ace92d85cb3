/*
 * Turns scenario text into checked commands. ParseScript cuts the text into lines, SplitLine cuts
 * a line into words, and CheckCommand finds the verb in the Signatures table and tests the
 * arguments against their kinds. A bad line becomes an entry in errors and parsing goes on, so one
 * pass collects the errors of the whole text. The code that runs the commands reads arguments by
 * index on the strength of these checks, so a changed signature needs a matching change there.
 */
#include "tests/runner/Script.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "sim/DriveCommands.h"
#include "tests/runner/Keys.h"
#include "tests/runner/Target.h"

namespace scenario {
namespace {

// A new kind needs its own case in CheckWord, which otherwise accepts any word for it.
enum class Kind {
    Name,        // a control, in one of the target forms
    Text,        // a quoted text
    TextOrWord,  // a class name, quoted or not
    Word,        // a plain word (file name, shot name)
    Int,         // a decimal or 0x integer
    Count,       // an integer, 0 or more
    Size,        // bytes, with the drive's units
    Scale,       // a positive factor
    Key,         // a key with modifiers
    Choice,      // one of a fixed set of words
    Rest,        // any words, passed on to the drive
};

// Arguments are matched by position, so optional parameters have to come after the required ones.
struct Param {
    Kind kind;
    const char* label;  // for messages; for Choice the words, separated by '|'
    bool optional = false;
};

// An empty args list means that the verb takes no words at all. A Rest must be the last entry,
// because CheckCommand looks for it only there, and it switches off the word checks for the whole
// line.
struct Signature {
    std::vector<Param> args;
    int minRest = 0;  // words a Rest needs at least
};

// Built on the first call and kept for the life of the program, which lets LookUp hand out
// pointers into it. Keys have at most three words; a longer one would not be found unless LookUp's
// limit is raised.
const std::map<std::string, Signature>& Signatures() {
    static const std::map<std::string, Signature> table{
        {"language", {{{Kind::Int, "LANGID"}}}},
        {"codepage", {{{Kind::Count, "CODEPAGE"}}}},
        {"time-scale", {{{Kind::Scale, "FACTOR"}}}},
        {"env", {{{Kind::Word, "NAME"}, {Kind::Text, "\"VALUE\""}}}},
        {"drive", {{{Kind::Rest, "SETTINGS"}}}},
        {"stick", {{{Kind::Rest, "SETTINGS"}}}},
        {"fault", {{{Kind::Rest, "FUNCTION ANSWER..."}}, 1}},
        {"finger", {{{Kind::Rest, "FINGER"}}, 1}},
        {"poor", {{{Kind::Rest, "[FINGER]"}}}},
        {"lift", {{{Kind::Rest, ""}}}},
        {"unplug", {{{Kind::Rest, ""}}}},
        {"plug", {{{Kind::Rest, ""}}}},
        {"unplug-stick", {{{Kind::Rest, ""}}}},
        {"plug-stick", {{{Kind::Rest, ""}}}},
        {"reset", {{{Kind::Rest, ""}}}},
        {"langfile remove", {{{Kind::Word, "FILE"}}}},
        {"langfile set", {{{Kind::Word, "FILE"}, {Kind::Word, "KEY"}, {Kind::Text, "\"TEXT\""}}}},
        {"langfile unset", {{{Kind::Word, "FILE"}, {Kind::Word, "KEY"}}}},
        {"langfile write", {{{Kind::Word, "FILE"}, {Kind::Text, "\"BYTES\""}}}},
        {"state-file", {{{Kind::Text, "\"BYTES\""}}}},
        {"start", {}},
        {"start-second", {}},
        {"close", {}},
        {"wait", {{{Kind::Count, "MILLISECONDS"}}}},
        {"click", {{{Kind::Name, "NAME"}}}},
        {"type", {{{Kind::Name, "NAME"}, {Kind::Text, "\"TEXT\""}}}},
        {"paste", {{{Kind::Name, "NAME"}, {Kind::Text, "\"TEXT\""}}}},
        {"clear", {{{Kind::Name, "NAME"}}}},
        {"key", {{{Kind::Key, "KEY"}}}},
        {"slide", {{{Kind::Name, "NAME"}, {Kind::Int, "VALUE"}}}},
        {"answer", {{{Kind::Choice, "ok|cancel"}, {Kind::Text, "\"NAME\"", true}}}},
        {"msgbox", {{{Kind::Choice, "ok"}}}},
        {"shot", {{{Kind::Word, "NAME"}}}},
        {"expect page", {{{Kind::Word, "PAGE"}}}},
        {"expect visible", {{{Kind::Name, "NAME"}}}},
        {"expect hidden", {{{Kind::Name, "NAME"}}}},
        {"expect enabled", {{{Kind::Name, "NAME"}}}},
        {"expect disabled", {{{Kind::Name, "NAME"}}}},
        {"expect focused", {{{Kind::Name, "NAME"}}}},
        {"expect text", {{{Kind::Name, "NAME"}, {Kind::Text, "\"TEXT\""}}}},
        {"expect tip", {{{Kind::Name, "NAME"}, {Kind::Text, "\"TEXT\""}}}},
        {"expect tooltip", {{{Kind::Name, "NAME"}, {Kind::Text, "\"TEXT\""}}}},
        {"expect image", {{{Kind::Name, "NAME"}, {Kind::Text, "\"FILE\""}}}},
        {"expect value", {{{Kind::Name, "NAME"}, {Kind::Int, "VALUE"}}}},
        {"expect height", {{{Kind::Name, "NAME"}, {Kind::Int, "PIXELS"}}}},
        {"expect rows", {{{Kind::Count, "COUNT"}}}},
        {"expect row", {{{Kind::Count, "INDEX"}, {Kind::Text, "\"NAME\""}}}},
        {"expect dialog", {{{Kind::Choice, "notice|question|rename|progress"}, {Kind::Text, "\"TEXT\""}}}},
        {"expect no-dialog", {}},
        {"expect no-window", {{{Kind::TextOrWord, "CLASS"}}}},
        {"expect msgbox", {{{Kind::Text, "\"CAPTION\""}, {Kind::Text, "\"TEXT\""}}}},
        {"expect window-disabled", {}},
        {"expect window-enabled", {}},
        {"expect window-size", {{{Kind::Count, "WIDTH"}, {Kind::Count, "HEIGHT"}}}},
        {"expect exit", {{{Kind::Int, "CODE"}}}},
        {"expect running", {}},
        {"expect log", {{{Kind::Text, "\"MESSAGE\""}}}},
        {"expect no-log", {{{Kind::Text, "\"MESSAGE\""}}}},
        {"expect slept", {{{Kind::Count, "MILLISECONDS"}, {Kind::Count, "TIMES"}}}},
        {"expect drive fails", {{{Kind::Count, "COUNT"}}}},
        {"expect drive password", {{{Kind::Text, "\"TEXT\""}}}},
        {"expect drive fingers", {{{Kind::Count, "COUNT"}}}},
        {"expect drive finger", {{{Kind::Count, "INDEX"}, {Kind::Text, "\"NAME\""}}}},
        {"expect drive private-size", {{{Kind::Size, "BYTES"}}}},
    };
    return table;
}

// Builds the message for a wrong number of words; "answer" gives: answer ok|cancel ["NAME"].
// Parameters with an empty label add nothing.
std::string Usage(const std::string& verb, const Signature& sig) {
    std::string usage = verb;
    for (const Param& a : sig.args) {
        std::string label = a.label;
        if (label.empty()) continue;
        usage += a.optional ? " [" + label + "]" : " " + label;
    }
    return usage;
}

// Empty when the word fits the argument, else what is wrong.
std::string CheckWord(const Word& w, const Param& param) {
    long long n = 0;
    switch (param.kind) {
        case Kind::Name: {
            std::string error;
            // A quoted word skips ParseTarget and leaves error empty, which is why the message is
            // chosen by w.quoted and not by error.
            if (w.quoted || !ParseTarget(w.text, &error)) return w.quoted ? "a control name is not quoted" : error;
            return {};
        }
        // An empty text in quotes passes, since only the quoting is tested.
        case Kind::Text: return w.quoted ? std::string() : "a text stands in double quotes: " + w.text;
        case Kind::TextOrWord: return w.text.empty() ? "an empty " + std::string(param.label) : std::string();
        case Kind::Word:
            return w.quoted || w.text.empty() ? std::string(param.label) + " is a plain word" : std::string();
        case Kind::Int:
        case Kind::Count:
            if (w.quoted || !ParseNumber(w.text, &n)) return "not a number: " + w.text;
            // -1 passes as an Int but is refused as a Count.
            if (param.kind == Kind::Count && n < 0) return "not a count: " + w.text;
            return {};
        case Kind::Size: return !w.quoted && sim::ParseSize(w.text) ? std::string() : "not a size: " + w.text;
        case Kind::Scale: {
            char* end = nullptr;
            // strtod sets errno on a range error but does not clear it, so an old value would
            // reject a good number.
            errno = 0;
            double f = std::strtod(w.text.c_str(), &end);
            // *end catches trailing characters as in "2x". Writing !(f > 0) instead of f <= 0 also
            // refuses NaN, for which both comparisons are false.
            if (w.quoted || w.text.empty() || errno || *end || !(f > 0)) return "not a positive factor: " + w.text;
            return {};
        }
        case Kind::Key: return !w.quoted && ParseKey(w.text) ? std::string() : "unknown key " + w.text;
        case Kind::Choice: {
            std::string choices = param.label;
            size_t start = 0;
            for (;;) {
                size_t bar = choices.find('|', start);
                // For "ok|cancel" the first round compares "ok" and sets start to 3. The second
                // finds no bar, and substr clips the oversized length at the end of the string,
                // giving "cancel".
                if (!w.quoted && choices.substr(start, bar - start) == w.text) return {};
                if (bar == std::string::npos) break;
                start = bar + 1;
            }
            return "expected " + choices + ", not " + w.text;
        }
        case Kind::Rest: return {};
    }
    return {};
}

// Finds the longest verb of the table that the words begin with.
const Signature* LookUp(const std::vector<Word>& words, size_t* used, std::string* verb) {
    const auto& table = Signatures();
    // Tries three words, then two, then one. For "expect text NAME" the three-word candidate is
    // not in the table, "expect text" is, and used becomes 2. An empty line skips the loop and
    // yields null.
    for (size_t n = std::min<size_t>(3, words.size()); n >= 1; --n) {
        std::string candidate;
        bool plain = true;
        for (size_t i = 0; i < n; ++i) {
            // A quoted word cannot be part of a verb, so every candidate that includes one is
            // passed over.
            plain = plain && !words[i].quoted;
            candidate += (i ? " " : "") + words[i].text;
        }
        // "langfile FILE ACTION": the action names the verb.
        if (n == 3 && plain && words[0].text == "langfile") candidate = "langfile " + words[2].text;
        auto it = table.find(candidate);
        if (plain && it != table.end()) {
            *used = n;
            *verb = it->first;
            return &it->second;
        }
    }
    return nullptr;
}

// Needs at least one word, as the error path reads words[0]; ParseScript calls it only then. On
// failure the command may be partly filled and must be dropped.
bool CheckCommand(const std::vector<Word>& words, Command* command, std::string* error) {
    size_t used = 0;
    std::string verb;
    const Signature* sig = LookUp(words, &used, &verb);
    if (!sig) {
        std::string what = words[0].text;
        if (words.size() > 1 && what == "expect") what += " " + words[1].text;
        if (what == "langfile")
            what = "langfile FILE " + (words.size() > 2 ? words[2].text : std::string()) +
                   " (remove, set KEY \"TEXT\", unset KEY or write \"BYTES\")";
        *error = "unknown command: " + what;
        return false;
    }
    command->verb = verb;
    // langfile's file name comes before the action word, which names the verb.
    std::vector<Word> args(words.begin() + static_cast<long>(used), words.end());
    // For "langfile a.ini set KEY" and a text, used is 3, which leaves KEY and the text. Putting
    // a.ini back in front gives the order the signature lists.
    if (verb.rfind("langfile ", 0) == 0) args.insert(args.begin(), words[1]);
    bool rest = !sig->args.empty() && sig->args.back().kind == Kind::Rest;
    size_t required = 0;
    // Counts the words that must be there: "answer" needs one and allows two, so its quoted name
    // may be left out.
    for (const Param& a : sig->args) required += a.optional || a.kind == Kind::Rest ? 0 : 1;
    if (rest) {
        if (args.size() < static_cast<size_t>(sig->minRest)) {
            *error = "usage: " + Usage(verb, *sig);
            return false;
        }
    } else if (args.size() < required || args.size() > sig->args.size()) {
        *error = "usage: " + Usage(verb, *sig);
        return false;
    }
    // Runs over the words given, not over the parameters, so a left-out optional one is not
    // checked. With a Rest the loop does not run, and the drive judges the words itself.
    for (size_t i = 0; i < args.size() && !rest; ++i) {
        std::string bad = CheckWord(args[i], sig->args[i]);
        if (!bad.empty()) {
            *error = verb + ": " + bad;
            return false;
        }
    }
    command->args = std::move(args);
    return true;
}

}  // namespace

// Leaves *value untouched on failure. The base is fixed by the prefix, so "010" is ten and not
// octal.
bool ParseNumber(std::string_view text, long long* value) {
    std::string s(text);
    if (s.empty()) return false;
    size_t at = s[0] == '-' || s[0] == '+' ? 1 : 0;
    // Asks for something after the prefix. A bare "0x" is therefore read as decimal, stops at the
    // 'x' and is refused.
    bool hex = s.size() > at + 2 && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X');
    const char* digits = s.c_str() + at + (hex ? 2 : 0);
    // strtoll would itself skip blanks and take another sign, so "--5" has to be stopped here. A
    // letter such as 'a' in a decimal number gets past this test but fails the *end check.
    if (!std::isxdigit(static_cast<unsigned char>(*digits))) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(digits, &end, hex ? 16 : 10);
    // Refuses overflow and trailing characters. The digits are read without their sign, so the
    // lowest long long is refused as well.
    if (errno || *end) return false;
    *value = s[0] == '-' ? -v : v;
    return true;
}

bool SplitLine(std::string_view line, std::vector<Word>* words, std::string* error) {
    words->clear();
    sim::WordReader reader(line);
    while (reader.AtWord()) {
        std::string_view rest = reader.Rest();
        // In "expect focused #2 # why" the "#2" stays a word and the second '#' ends the line. A
        // '#' inside a word is not looked at here, as only the start of each word is tested.
        bool rowIndex =
            rest[0] == '#' && !words->empty() && rest.size() > 1 && std::isdigit(static_cast<unsigned char>(rest[1]));
        if (rest[0] == '#' && !rowIndex) break;
        Word word;
        // The words read before the error stay in the vector, so callers must go by the return
        // value.
        if (!reader.Read(&word, error)) return false;
        words->push_back(std::move(word));
    }
    return true;
}

Script ParseScript(std::string_view text) {
    Script script;
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first word and make its
    // verb unknown.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNumber = 0;
    size_t start = 0;
    // With <=, an empty text or one that ends in a newline still yields a last empty line, which
    // has no words and adds nothing.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Counts from 1 and includes blank and comment lines, so messages match the line numbers
        // of an editor.
        ++lineNumber;
        std::vector<Word> words;
        std::string error;
        Command command;
        command.line = lineNumber;
        // A line without words falls through all three branches and leaves neither an error nor a
        // command. A bad line adds one error, the first that was found in it.
        if (!SplitLine(line, &words, &error)) script.errors.push_back({lineNumber, error});
        else if (!words.empty() && !CheckCommand(words, &command, &error)) script.errors.push_back({lineNumber, error});
        else if (!words.empty()) script.commands.push_back(std::move(command));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return script;
}

}  // namespace scenario
