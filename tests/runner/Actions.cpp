/*
 * Turns one input command of a scenario into mouse, wheel, key and text calls on a Peer, aimed
 * with a Snapshot of the client's windows. RunAction picks the handler by verb; most handlers find
 * a control, check that it can be used, and then click it before anything else is sent. A screen
 * that is not ready gives Retry, while a refusal by the peer or a command that cannot be carried
 * out gives Failed. No state is kept between calls, so a retried command starts over on the
 * snapshot it is given.
 */
#include "tests/runner/Actions.h"

#include <algorithm>
#include <map>
#include <vector>

#include "tests/runner/Screen.h"
#include "tests/runner/Target.h"

namespace scenario {
namespace {

ActionResult Done() { return {Step::Done, {}}; }
ActionResult Retry(std::string why) { return {Step::Retry, std::move(why)}; }
ActionResult Failed(std::string why) { return {Step::Failed, std::move(why)}; }

// A control found in one window of the screen, ready to be used.
struct Spot {
    // Index into both screen.windows and screen.trees, which run in parallel.
    size_t window = 0;
    // Points into the snapshot's tree, so a Spot must not outlive the snapshot it was found in.
    const Control* control = nullptr;
};

// Needs a control in the spot. Each obstacle gives Retry, since a hidden or disabled control may
// become usable by a later snapshot; the first one met is the one reported.
ActionResult Usable(const Snapshot& screen, const Spot& spot) {
    const Control& c = *spot.control;
    std::string label = c.name.empty() ? "the control" : c.name;
    if (!c.shown) return Retry(label + " is hidden");
    if (!c.usable) return Retry(label + " is disabled");
    if (!screen.windows[spot.window].enabled) return Retry("its window is disabled");
    return Done();
}

// Only a name that does not parse is Failed, as no later screen can mend it. A missing window or
// control is Retry. The spot is filled in even when the control turns out not to be usable yet.
ActionResult Find(const Snapshot& screen, const std::string& name, Spot* spot) {
    std::string error;
    std::optional<Target> target = ParseTarget(name, &error);
    if (!target) return Failed(error);
    int index = target->mainWindow ? MainWindow(screen) : ForemostWindow(screen);
    if (index < 0) return Retry(target->mainWindow ? "no main window" : "no window");
    spot->window = static_cast<size_t>(index);
    spot->control = ResolveTarget(screen.trees[spot->window], *target, &error);
    if (!spot->control) return Retry(error);
    return Usable(screen, *spot);
}

// The right and bottom edges lie outside: a box at x 10 with width 5 holds 10 to 14, and a box
// without width holds nothing.
bool Inside(const Box& b, int x, int y) { return x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height; }

// A click there would reach what the containers show in the control's place. A person
// scrolls the list that holds it towards it first: one notch a try, each on a fresh look.
ActionResult ScrollIntoView(const Snapshot& screen, const Spot& spot, int y, Peer& peer) {
    const Control& c = *spot.control;
    std::string label = c.name.empty() ? "the control" : c.name;
    // Looks for a list whose visible part lies wholly above or below the wanted y. With a view
    // from y 100 and height 200, a y of 350 turns the wheel by -1 and a y of 50 by 1. When y is
    // already within the list's height, or the list shows nothing, the wheel cannot help and the
    // search ends.
    std::vector<const Control*> ancestors = AncestorsOf(screen.trees[spot.window], &c);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        const Control& list = **it;
        if (list.kind != "List" || !list.visibleBox) continue;
        const Box& view = *list.visibleBox;
        if (view.height <= 0 || (y >= view.y && y < view.y + view.height)) break;
        std::string error;
        if (!peer.Wheel(screen.windows[spot.window].handle, view.x + view.width / 2, view.y + view.height / 2,
                        y < view.y ? 1 : -1, &error))
            return Failed(error);
        // Still Retry although the wheel was accepted: nothing has been clicked yet, and the
        // positions in this snapshot are out of date after the scroll.
        return Retry(label + " is scrolled out of view in " + list.name);
    }
    return Retry(label + " is clipped by its containers");
}

// Aims at the centre of the control. If the control has a visible box and the centre is outside
// it, this try only scrolls. A control without a visible box is taken as reachable.
ActionResult Click(const Snapshot& screen, const Spot& spot, Peer& peer) {
    const Control& c = *spot.control;
    uint64_t handle = screen.windows[spot.window].handle;
    int x = c.box.x + c.box.width / 2, y = c.box.y + c.box.height / 2;
    if (c.visibleBox && !Inside(*c.visibleBox, x, y)) return ScrollIntoView(screen, spot, y, peer);
    std::string error;
    bool ok;
    // Without a name the peer cannot be told which control is meant, so the click is made of raw
    // mouse events; the chain stops at the first one refused, and error tells why.
    if (c.name.empty()) {
        ok = peer.Mouse(handle, "move", x, y, &error) && peer.Mouse(handle, "down", x, y, &error) &&
             peer.Mouse(handle, "up", x, y, &error);
    } else {
        // Several controls may share a name; the index picks out the very one that was found.
        ok = peer.Click(handle, c.name, SameNameIndex(screen.trees[spot.window], &c), &error);
    }
    return ok ? Done() : Failed(error);
}

// Hands the spot back as well, since ClickThen needs its window for the input that follows the
// click.
ActionResult FindAndClick(const Snapshot& screen, const std::string& name, Peer& peer, Spot* spot) {
    ActionResult found = Find(screen, name, spot);
    return found.step == Step::Done ? Click(screen, *spot, peer) : found;
}

// For the fixed control names of a window already chosen: the name is looked up as it is, without
// the target syntax that Find parses.
ActionResult InWindow(const Snapshot& screen, size_t window, const char* name, Spot* spot) {
    spot->window = window;
    spot->control = FindPreferred(screen.trees[window], name);
    if (!spot->control) return Retry(std::string("no ") + name);
    return Usable(screen, *spot);
}

// Type, Paste and Key are given a window but no control, so the click has to come first to put the
// focus where the input belongs. The input goes to the window that was clicked. If it is refused
// the result is Failed, not Retry.
ActionResult ClickThen(const Command& c, const Snapshot& screen, Peer& peer,
                       bool (*then)(Peer&, uint64_t, const Command&, std::string*)) {
    Spot spot;
    ActionResult clicked = FindAndClick(screen, c.args[0].text, peer, &spot);
    if (clicked.step != Step::Done) return clicked;
    std::string error;
    return then(peer, screen.windows[spot.window].handle, c, &error) ? Done() : Failed(error);
}

// Drags from the place of the current value to that of the wanted one: the press must land on the
// thumb, and both places come from SliderX so that they follow the same rounding.
ActionResult Slide(const Command& c, const Snapshot& screen, Peer& peer) {
    Spot spot;
    ActionResult found = Find(screen, c.args[0].text, &spot);
    if (found.step != Step::Done) return found;
    const Control& s = *spot.control;
    // A control without a value or a range is not a slider and will not turn into one, so this
    // does not wait.
    if (!s.value || !s.minValue || !s.maxValue) return Failed(c.args[0].text + " is no slider");
    long long wanted = 0;
    ParseNumber(c.args[1].text, &wanted);
    int from = SliderX(s.box, *s.minValue, *s.maxValue, *s.value);
    int to = SliderX(s.box, *s.minValue, *s.maxValue, static_cast<int>(wanted));
    int y = s.box.y + s.box.height / 2;
    uint64_t handle = screen.windows[spot.window].handle;
    std::string error;
    bool ok = peer.Mouse(handle, "move", from, y, &error) && peer.Mouse(handle, "down", from, y, &error) &&
              peer.Mouse(handle, "move", to, y, &error) && peer.Mouse(handle, "up", to, y, &error);
    return ok ? Done() : Failed(error);
}

// Answers the first dialog that MessageDialogs lists. An optional second argument is typed into
// the dialog's edit before the button is clicked.
ActionResult Answer(const Command& c, const Snapshot& screen, Peer& peer) {
    std::vector<int> dialogs = MessageDialogs(screen);
    if (dialogs.empty()) return Retry("no message dialog is open");
    size_t window = static_cast<size_t>(dialogs.front());
    const Control& root = screen.trees[window];
    // The panels lie one above the other, and message_rename never hides: only the
    // buttons of the front panel can be hit.
    std::string panel = "message_rename";
    for (const char* front : {"message_OK", "message_process"})
        if (const Control* p = FindFirst(root, front); p && p->shown) {
            panel = front;
            break;
        }
    // "cancel" means the same button in each panel; any other word confirms, with
    // process_confirm_btn if message_process is in front and confirm_btn otherwise.
    std::string button = c.args[0].text == "cancel"   ? "cancel_btn"
                         : panel == "message_process" ? "process_confirm_btn"
                                                      : "confirm_btn";
    const Control* front = FindFirst(root, panel);
    // Searched below the front panel only, so that a button of the same name in a covered panel is
    // not taken.
    Spot target{window, front ? FindPreferred(*front, button) : nullptr};
    if (!target.control) return Retry("no " + button + " in the dialog's " + panel);
    // Checked before the text goes in: a disabled button found only afterwards would make every
    // retry type the text again.
    ActionResult ready = Usable(screen, target);
    if (ready.step != Step::Done) return ready;
    if (c.args.size() > 1) {
        Spot edit;
        ActionResult found = InWindow(screen, window, "messagedlg_edit", &edit);
        if (found.step != Step::Done) return found;
        ActionResult clicked = Click(screen, edit, peer);
        if (clicked.step != Step::Done) return clicked;
        std::string error;
        if (!peer.Type(screen.windows[window].handle, c.args[1].text, &error)) return Failed(error);
    }
    return Click(screen, target, peer);
}

// Takes the first visible system dialog. If its button is not ready, that reason is returned and
// later dialogs are not tried.
ActionResult Msgbox(const Snapshot& screen, Peer& peer) {
    for (size_t i = 0; i < screen.windows.size(); ++i) {
        if (!screen.windows[i].visible || screen.windows[i].className != kSystemDialogClass) continue;
        Spot spot;
        ActionResult ready = InWindow(screen, i, "ok_btn", &spot);
        return ready.step == Step::Done ? Click(screen, spot, peer) : ready;
    }
    return Retry("no system message box is open");
}

// Goes through the window's own close button, so a main window that is disabled gives Retry
// instead of closing.
ActionResult CloseMain(const Snapshot& screen, Peer& peer) {
    int main = MainWindow(screen);
    if (main < 0) return Retry("no main window");
    Spot spot;
    ActionResult ready = InWindow(screen, static_cast<size_t>(main), "closebtn", &spot);
    return ready.step == Step::Done ? Click(screen, spot, peer) : ready;
}

// Names no control: the key goes to the foremost window and acts on whatever has the focus there.
ActionResult PressKey(const Command& c, const Snapshot& screen, Peer& peer) {
    int index = ForemostWindow(screen);
    if (index < 0) return Retry("no window");
    if (!screen.windows[static_cast<size_t>(index)].enabled) return Retry("the window is disabled");
    std::string error;
    return peer.Key(screen.windows[static_cast<size_t>(index)].handle, c.args[0].text, &error) ? Done() : Failed(error);
}

bool TypeIn(Peer& peer, uint64_t window, const Command& c, std::string* error) {
    return peer.Type(window, c.args[1].text, error);
}

bool PasteIn(Peer& peer, uint64_t window, const Command& c, std::string* error) {
    return peer.Paste(window, c.args[1].text, error);
}

// Selects everything and deletes the selection; the backspace is not sent if the selection was
// refused, as it would then remove a single character at most.
bool ClearIn(Peer& peer, uint64_t window, const Command&, std::string* error) {
    return peer.Key(window, "ctrl+a", error) && peer.Key(window, "backspace", error);
}

using Handler = ActionResult (*)(const Command&, const Snapshot&, Peer&);

// The one list of input verbs, which IsAction and RunAction share. Handlers are plain function
// pointers, so the lambdas that adapt other signatures must not capture anything.
const std::map<std::string, Handler>& Handlers() {
    static const std::map<std::string, Handler> handlers{
        {"click",
         [](const Command& c, const Snapshot& s, Peer& p) {
             Spot spot;
             return FindAndClick(s, c.args[0].text, p, &spot);
         }},
        {"type", [](const Command& c, const Snapshot& s, Peer& p) { return ClickThen(c, s, p, TypeIn); }},
        {"paste", [](const Command& c, const Snapshot& s, Peer& p) { return ClickThen(c, s, p, PasteIn); }},
        {"clear", [](const Command& c, const Snapshot& s, Peer& p) { return ClickThen(c, s, p, ClearIn); }},
        {"key", PressKey},
        {"slide", Slide},
        {"answer", Answer},
        {"msgbox", [](const Command&, const Snapshot& s, Peer& p) { return Msgbox(s, p); }},
        {"close", [](const Command&, const Snapshot& s, Peer& p) { return CloseMain(s, p); }},
    };
    return handlers;
}

}  // namespace

bool IsAction(const std::string& verb) { return Handlers().count(verb) != 0; }

// Handlers read the arguments by index without counting them, so the command must already carry as
// many as its verb needs.
ActionResult RunAction(const Command& command, const Snapshot& screen, Peer& peer) {
    auto it = Handlers().find(command.verb);
    if (it == Handlers().end()) return Failed("no such input command");
    return it->second(command, screen, peer);
}

int SliderX(const Box& box, int minValue, int maxValue, int value) {
    int span = maxValue - minValue;
    // An empty range would divide by zero below; it and a box without width give the left edge.
    if (span <= 0 || box.width <= 0) return box.x;
    // The slider rounds to the nearest value, so the rounded offset lands on it.
    long long offset = static_cast<long long>(value - minValue) * box.width;
    // Division cuts towards zero, so half a span is added first and negative offsets are mirrored.
    // With box.x 10, width 101 and range 0 to 100, the value 50 gives (5050 + 50) / 100 = 51, so x
    // is 61.
    offset = offset >= 0 ? (offset + span / 2) / span : -((-offset + span / 2) / span);
    // The box ends before its right edge, where a press would miss the slider; its last
    // pixel rounds to the maximum as well (with two pixels a value). Values past the end
    // are still dragged past it.
    if (value <= maxValue) offset = std::min<long long>(offset, box.width - 1);
    // In the same box the value 100 gives offset 101, held to 100, so x is 110; the value 110 is
    // past the range and keeps its offset 111, so x is 121.
    return box.x + static_cast<int>(offset);
}

}  // namespace scenario
