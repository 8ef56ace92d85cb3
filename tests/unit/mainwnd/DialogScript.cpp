/*
 * Defines ShowMessageDlg and ShowProgressDlg so that they return at once instead of waiting for a
 * user. Calls are noted in variables of this namespace and answers come from a queue the test
 * fills beforehand. That state outlives a test, so Reset has to run before the next one.
 */
#include "unit/mainwnd/DialogScript.h"

#include <cstdio>

#include "dialogs/MessageDlg.h"

namespace dialogscript {
namespace {
std::deque<int> g_answers;
std::vector<Shown> g_calls;
int g_progress = 0;
std::u16string g_progressResult;

// The progress window as its owner sees it: a window that takes the result text.
struct ProgressWindow : plat::WindowProcedure {
    plat::LRESULT HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM, plat::LPARAM lParam) override {
        // The text is copied while the message is handled, so the sender's buffer need not outlive
        // it.
        if (message == WM_PROGRESS_UPDATE) g_progressResult = reinterpret_cast<const char16_t*>(lParam);
        return 0;
    }
} g_progressWindow;
plat::HWND g_progressHwnd = nullptr;
}  // namespace

// Replaces the queue, so answers left from an earlier script are dropped.
void AnswerNext(std::deque<int> answers) { g_answers = std::move(answers); }
const std::vector<Shown>& Calls() { return g_calls; }
int ProgressWindowsOpened() { return g_progress; }
const std::u16string& ProgressResult() { return g_progressResult; }
plat::HWND ProgressWindowHandle() {
    // The window is created on first use and again once it has been destroyed; until then every
    // progress dialog shares one handle.
    if (!plat::IsWindow(g_progressHwnd)) {
        plat::CreateParams params;
        params.className = "ProgressDlgDouble";
        params.native = false;
        g_progressHwnd = plat::CreateWindowEx(params, &g_progressWindow);
    }
    return g_progressHwnd;
}
void Reset() {
    g_answers.clear();
    g_calls.clear();
    g_progress = 0;
    g_progressResult.clear();
}

}  // namespace dialogscript

int ShowMessageDlg(plat::HWND, const char16_t* text, int mode, char*) {
    std::u16string shown = text ? text : u"";
    dialogscript::g_calls.push_back({shown, mode});
    std::string utf8;
    // Code units from 0x80 up print as '?', so this line is only a hint; the recorded call keeps
    // the full text.
    for (char16_t c : shown) utf8 += c < 0x80 ? static_cast<char>(c) : '?';
    std::fprintf(stderr, "dialog %d: %s\n", mode, utf8.c_str());
    // A notice takes no answer from the queue, so a script lists answers to questions only.
    if (mode == MSGDLG_NOTICE) return 1;
    if (dialogscript::g_answers.empty()) return 0;
    int answer = dialogscript::g_answers.front();
    dialogscript::g_answers.pop_front();
    return answer;
}

plat::HWND ShowProgressDlg(plat::HWND, const char16_t*) {
    ++dialogscript::g_progress;
    return dialogscript::ProgressWindowHandle();
}
