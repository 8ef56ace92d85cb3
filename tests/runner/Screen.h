#pragma once
// Reading the client's screen the way a person describes it: which window is in front,
// which page shows, what a message dialog asks.

#include <string>
#include <vector>

#include "tests/runner/Tree.h"

namespace scenario {

inline constexpr const char* kMainClass = "ORVEX";
inline constexpr const char* kDialogClass = "MessageDlg";
inline constexpr const char* kSystemDialogClass = "#32770";

// Index into the snapshot's windows, -1 when there is none.
int MainWindow(const Snapshot& snapshot);
// The frontmost shown message dialog or system dialog, else the main window.
int ForemostWindow(const Snapshot& snapshot);
// Every shown message dialog (progress windows included), front to back.
std::vector<int> MessageDialogs(const Snapshot& snapshot);

// The pages shown: those of white while it shows, or the sub-pages of green while it
// shows. More than one means a broken page model; none, that neither area shows.
std::vector<std::string> ShownPages(const Control& mainRoot);

struct DialogState {
    std::string mode;  // notice, question, rename, progress; empty when no panel shows
    std::string text;
};
DialogState ReadDialog(const Control& dialogRoot);

}  // namespace scenario
