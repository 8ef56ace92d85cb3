#pragma once
// Stands in for the message dialog: answers from a script, every call recorded.

#include <deque>
#include <string>
#include <vector>

#include "platform/window.h"

namespace dlgdouble {

struct Answer {
    int result = 0;
    std::string name;  // written into the result buffer (rename mode)
};

struct Call {
    plat::HWND owner = nullptr;
    std::u16string text;
    int mode = 0;
    bool hadBuffer = false;
};

// Unscripted calls answer 0 (declined).
void Script(std::deque<Answer> answers);
const std::vector<Call>& Calls();
void Reset();

}  // namespace dlgdouble
