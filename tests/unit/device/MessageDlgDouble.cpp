/*
 * Replaces the dialog functions at link time with versions that open no window, keeping the script
 * and the recorded calls in globals that last from test to test until Reset.
 */
#include "unit/device/MessageDlgDouble.h"

#include <cstring>

#include "dialogs/MessageDlg.h"

namespace dlgdouble {
namespace {
std::deque<Answer> g_answers;
std::vector<Call> g_calls;
}  // namespace

void Script(std::deque<Answer> answers) { g_answers = std::move(answers); }
const std::vector<Call>& Calls() { return g_calls; }
void Reset() {
    g_answers.clear();
    g_calls.clear();
}

}  // namespace dlgdouble

// Records the call before looking at the script, so unscripted calls are listed too. A null text
// is recorded as an empty one.
int ShowMessageDlg(plat::HWND owner, const char16_t* text, int mode, char* resultBuffer) {
    dlgdouble::g_calls.push_back({owner, text ? text : u"", mode, resultBuffer != nullptr});
    if (dlgdouble::g_answers.empty()) return 0;
    dlgdouble::Answer answer = dlgdouble::g_answers.front();
    dlgdouble::g_answers.pop_front();
    if (resultBuffer) std::strncpy(resultBuffer, answer.name.c_str(), 25);
    return answer.result;
}

plat::HWND ShowProgressDlg(plat::HWND, const char16_t*) { return nullptr; }
