/*
 * Answers questions about one snapshot of the client: which window counts as foremost, which pages
 * are up and what a message dialog shows. Nothing is kept between calls. Window functions return
 * indexes that hold only for the snapshot passed in, while page and dialog functions look controls
 * up by name below a given root.
 */
#include "tests/runner/Screen.h"

namespace scenario {
namespace {

// A control that is not found counts as hidden, so callers may ask for names the tree lacks.
bool Shown(const Control& root, const char* name) {
    const Control* c = FindFirst(root, name);
    return c && c->shown;
}

std::string TextOf(const Control& root, const char* name) {
    const Control* c = FindFirst(root, name);
    return c ? c->text : std::string();
}

bool IsDialogWindow(const WindowInfo& w) {
    return w.visible && (w.className == kDialogClass || w.className == kSystemDialogClass);
}

}  // namespace

// Does not ask for visibility, unlike the dialog searches, so a hidden main window is still found.
int MainWindow(const Snapshot& snapshot) {
    for (size_t i = 0; i < snapshot.windows.size(); ++i)
        if (snapshot.windows[i].className == kMainClass) return static_cast<int>(i);
    return -1;
}

int ForemostWindow(const Snapshot& snapshot) {
    // The listing runs front to back.
    for (size_t i = 0; i < snapshot.windows.size(); ++i)
        if (IsDialogWindow(snapshot.windows[i])) return static_cast<int>(i);
    return MainWindow(snapshot);
}

// System dialogs are left out here, though ForemostWindow accepts them.
std::vector<int> MessageDialogs(const Snapshot& snapshot) {
    std::vector<int> found;
    for (size_t i = 0; i < snapshot.windows.size(); ++i)
        if (snapshot.windows[i].visible && snapshot.windows[i].className == kDialogClass)
            found.push_back(static_cast<int>(i));
    return found;
}

std::vector<std::string> ShownPages(const Control& mainRoot) {
    static const char* const kWhitePages[] = {"zhuce",       "setpasswd",   "setname",     "setzhiwen",
                                              "checkzhiwen", "checkpasswd", "modifypasswd"};
    static const char* const kGreenPages[] = {"operator_zhiwen", "operator_udisk"};
    std::vector<std::string> pages;
    // Green is asked first: if both areas show, only its sub-pages are listed.
    if (Shown(mainRoot, "green")) {
        for (const char* p : kGreenPages)
            if (Shown(mainRoot, p)) pages.emplace_back(p);
    } else if (Shown(mainRoot, "white")) {
        for (const char* p : kWhitePages)
            if (Shown(mainRoot, p)) pages.emplace_back(p);
    }
    return pages;
}

DialogState ReadDialog(const Control& root) {
    // The panels lie one above the other; the later ones cover message_rename, which
    // never hides.
    if (Shown(root, "message_OK")) return {"notice", TextOf(root, "messagedlgPop_title")};
    if (Shown(root, "message_process")) return {"progress", TextOf(root, "message_process_title")};
    // Rename and question share this panel and its title; only layout_mid tells them apart.
    if (Shown(root, "message_rename"))
        return {Shown(root, "layout_mid") ? "rename" : "question", TextOf(root, "messagedlg_title")};
    return {};
}

}  // namespace scenario
