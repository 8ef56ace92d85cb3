#pragma once
// Key names scenarios may press: enter, escape, tab, backspace, delete, insert, space,
// the arrows, home, end, pageup, pagedown, f1 to f12, a letter or digit, each with any
// of the modifiers ctrl+, shift+ and alt+ in front ("ctrl+a").

#include <string_view>

namespace scenario {

bool ParseKey(std::string_view key);

}  // namespace scenario
