/*
 * Accepts or refuses a key chord by stripping known modifiers from the left and matching the rest,
 * case-sensitively, against the bare key names.
 */
#include "tests/runner/Keys.h"

#include <cctype>
#include <string>

namespace scenario {
namespace {

bool NamedKey(std::string_view k) {
    static constexpr std::string_view kNames[] = {"enter",  "escape", "tab",  "backspace", "delete",
                                                  "insert", "space",  "left", "right",     "up",
                                                  "down",   "home",   "end",  "pageup",    "pagedown"};
    for (std::string_view n : kNames)
        if (k == n) return true;
    if (k.size() == 1)
        return std::islower(static_cast<unsigned char>(k[0])) || std::isdigit(static_cast<unsigned char>(k[0]));
    // A lone "f" was already taken as a letter. At most two digits reach stoi; "f05" falls to the
    // leading-zero test and "f13" to the range.
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'f') {
        std::string digits(k.substr(1));
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') return false;
        int n = std::stoi(digits);
        return n >= 1 && n <= 12;
    }
    return false;
}

}  // namespace

bool ParseKey(std::string_view key) {
    // "ctrl+shift+a" shrinks to "shift+a", then "a"; "ctrl+" leaves an empty name, which NamedKey
    // refuses.
    for (;;) {
        size_t plus = key.find('+');
        if (plus == std::string_view::npos) return NamedKey(key);
        std::string_view modifier = key.substr(0, plus);
        if (modifier != "ctrl" && modifier != "shift" && modifier != "alt") return false;
        key.remove_prefix(plus + 1);
    }
}

}  // namespace scenario
