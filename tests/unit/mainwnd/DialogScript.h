#pragma once
// Stands in for the message dialog: every call is recorded (and written to stderr, so a
// process that ends right after a notice still tells which one it was); questions answer
// from a script, notices with OK.

#include <deque>
#include <string>
#include <vector>

#include "platform/window.h"

namespace dialogscript {

struct Shown {
    std::u16string text;
    int mode = 0;
};

// Answers of the next questions and rename prompts; unscripted ones answer 0 (declined).
void AnswerNext(std::deque<int> answers);
const std::vector<Shown>& Calls();
int ProgressWindowsOpened();
// The text the last progress window was given as its result.
const std::u16string& ProgressResult();
// The window ShowProgressDlg hands out.
plat::HWND ProgressWindowHandle();
void Reset();

}  // namespace dialogscript
