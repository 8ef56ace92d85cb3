/*
 * Judges whether the client, its screen, log, sleeps and simulated drive are as one "expect"
 * command says. NeedOf tells the caller which part of the World a verb looks at, and Evaluate runs
 * the check from the same table against the World it is given. The verdict is Holds, NotYet when a
 * later look may still succeed, or Never when waiting is pointless. The last two carry what was
 * found instead, for the failure message. Checks keep nothing between calls, so asking again with
 * a fresh World is how a caller waits.
 */
#include "tests/runner/Expectations.h"

#include <functional>
#include <map>

#include "platform/codepage.h"
#include "sim/DriveCommands.h"
#include "sim/Utf16Names.h"
#include "tests/runner/LogFile.h"
#include "tests/runner/Screen.h"
#include "tests/runner/Target.h"

namespace scenario {
namespace {

using Check = std::function<Outcome(const Command&, const World&)>;

long long Number(const Word& w) {
    long long n = 0;
    ParseNumber(w.text, &n);
    return n;
}

Outcome Holds() { return {Verdict::Holds, {}}; }
Outcome NotYet(std::string found) { return {Verdict::NotYet, std::move(found)}; }
Outcome Never(std::string found) { return {Verdict::Never, std::move(found)}; }
// An unmet condition counts as NotYet here; a check that can tell it is final has to return Never
// itself.
Outcome When(bool holds, std::string found) { return holds ? Holds() : NotYet(std::move(found)); }

// Tells apart a client never started, one that ended with a known exit, and one that is gone
// without an exit on record.
std::string ClientGone(const World& w) {
    if (!w.client.started) return "the client was not started";
    return w.client.exit ? "the client " + w.client.exit->Describe() : "the client is not running";
}

// Screen checks need a running client; without one they can never come true.
std::optional<Outcome> ScreenUnavailable(const World& w) {
    if (!w.client.running) return Never(ClientGone(w));
    // Unlike a client that is gone, a missing screen may be there at the next look.
    if (!w.screen) return NotYet(w.screenError.empty() ? "no screen" : w.screenError);
    // An empty result is what lets the checks dereference w.screen, so each of them must ask here
    // first.
    return std::nullopt;
}

// Needs w.screen to be set. On nullptr, error holds the reason; the window index also selects the
// tree, as windows and trees run in parallel.
const Control* Resolve(const World& w, const Word& name, std::string* error) {
    std::optional<Target> target = ParseTarget(name.text, error);
    if (!target) return nullptr;
    int index = target->mainWindow ? MainWindow(*w.screen) : ForemostWindow(*w.screen);
    if (index < 0) {
        *error = target->mainWindow ? "no main window" : "no window";
        return nullptr;
    }
    return ResolveTarget(w.screen->trees[static_cast<size_t>(index)], *target, error);
}

// Checks one control property; found describes the property's actual value.
Outcome OnControl(const Command& c, const World& w, const std::function<Outcome(const Control&)>& check) {
    if (auto unavailable = ScreenUnavailable(w)) return *unavailable;
    std::string error;
    const Control* control = Resolve(w, c.args[0], &error);
    if (!control) return NotYet(error);
    return check(*control);
}

// Builds the check for one yes-or-no property. The words describe the actual state, not the wanted
// one: "expect hidden" on a control that shows reports "visible". The control has to exist, so an
// absent one does not count as hidden. The outer lambda copies what it captures because it stays
// in the table after this call has returned.
Check Flag(bool Control::*member, bool wanted, const char* yes, const char* no) {
    return [=](const Command& c, const World& w) {
        return OnControl(c, w, [&](const Control& k) { return When(k.*member == wanted, k.*member ? yes : no); });
    };
}

// The whole text must match, case and spaces included; the actual one is quoted so that blanks and
// control characters can be seen in the message.
Check Text(std::function<std::string(const Control&)> property) {
    return [=](const Command& c, const World& w) {
        return OnControl(c, w, [&](const Control& k) {
            std::string actual = property(k);
            return When(actual == c.args[1].text, Quote(actual));
        });
    };
}

// A control may lack the property altogether; that is reported with the missing text and differs
// from a value of 0.
Check Integer(std::function<std::optional<int>(const Control&)> property, const char* missing) {
    return [=](const Command& c, const World& w) {
        return OnControl(c, w, [&](const Control& k) {
            std::optional<int> actual = property(k);
            if (!actual) return NotYet(missing);
            return When(*actual == Number(c.args[1]), std::to_string(*actual));
        });
    };
}

// Needs w.screen to be set; nullptr when there is no main window.
const Control* MainTree(const World& w) {
    int index = MainWindow(*w.screen);
    return index < 0 ? nullptr : &w.screen->trees[static_cast<size_t>(index)];
}

// Lists all open message dialogs with mode and quoted text, separated by commas, so that a failed
// check shows what was open instead.
std::string DescribeDialogs(const World& w) {
    std::string found;
    for (int i : MessageDialogs(*w.screen)) {
        DialogState d = ReadDialog(w.screen->trees[static_cast<size_t>(i)]);
        found +=
            (found.empty() ? "" : ", ") + (d.mode.empty() ? "a dialog without a panel" : d.mode + " " + Quote(d.text));
    }
    return found.empty() ? "no message dialog" : found;
}

Outcome PageCheck(const Command& c, const World& w) {
    if (auto unavailable = ScreenUnavailable(w)) return *unavailable;
    const Control* main = MainTree(w);
    if (!main) return NotYet("no main window");
    std::vector<std::string> pages = ShownPages(*main);
    std::string found = pages.empty() ? "no page" : pages.size() == 1 ? "page " : "pages ";
    for (size_t i = 0; i < pages.size(); ++i) found += (i ? ", " : "") + pages[i];
    // Exactly one page may show. While two show at once the check does not hold, even if the
    // wanted one is among them, and the message names both.
    return When(pages.size() == 1 && pages[0] == c.args[0].text, found);
}

// Serves two verbs: "expect rows" compares the number of rows, "expect row" the name label of a
// single one.
Outcome RowsCheck(const Command& c, const World& w) {
    if (auto unavailable = ScreenUnavailable(w)) return *unavailable;
    const Control* main = MainTree(w);
    if (!main) return NotYet("no main window");
    std::vector<const Control*> rows = ListRows(*main);
    if (c.verb == "expect rows")
        return When(static_cast<long long>(rows.size()) == Number(c.args[0]), std::to_string(rows.size()) + " rows");
    // Rows count from 0, so index 2 needs at least three rows. Fewer give NotYet, as the list may
    // still be filling.
    size_t index = static_cast<size_t>(Number(c.args[0]));
    if (index >= rows.size()) return NotYet(std::to_string(rows.size()) + " rows");
    const Control* label = FindFirst(*rows[index], kRowLabel);
    std::string name = label ? label->text : std::string();
    // The label itself is required too: a row without one does not pass for a row with an empty
    // name.
    return When(label && name == c.args[1].text, label ? Quote(name) : "a row without a name label");
}

// Any open dialog may satisfy this, but mode and text must match in the same one.
Outcome DialogCheck(const Command& c, const World& w) {
    if (auto unavailable = ScreenUnavailable(w)) return *unavailable;
    for (int i : MessageDialogs(*w.screen)) {
        DialogState d = ReadDialog(w.screen->trees[static_cast<size_t>(i)]);
        if (d.mode == c.args[0].text && d.text == c.args[1].text) return Holds();
    }
    return NotYet(DescribeDialogs(w));
}

Outcome NoDialogCheck(const Command&, const World& w) {
    if (auto unavailable = ScreenUnavailable(w)) return *unavailable;
    return When(MessageDialogs(*w.screen).empty(), DescribeDialogs(w));
}

// Hidden windows of the class do not count; the first visible one is enough to fail the look.
Outcome NoWindowCheck(const Command& c, const World& w) {
    if (auto unavailable = ScreenUnavailable(w)) return *unavailable;
    for (const WindowInfo& win : w.screen->windows)
        if (win.visible && win.className == c.args[0].text)
            return NotYet("a window " + Quote(win.title) + " of that class");
    return Holds();
}

// Title and body must match within one visible box. A box without a text control counts as having
// an empty body, and the boxes that did not match are collected for the message.
Outcome MsgboxCheck(const Command& c, const World& w) {
    if (auto unavailable = ScreenUnavailable(w)) return *unavailable;
    std::string found;
    for (size_t i = 0; i < w.screen->windows.size(); ++i) {
        const WindowInfo& win = w.screen->windows[i];
        if (!win.visible || win.className != kSystemDialogClass) continue;
        const Control* text = FindFirst(w.screen->trees[i], "text");
        std::string body = text ? text->text : std::string();
        if (win.title == c.args[0].text && body == c.args[1].text) return Holds();
        found += (found.empty() ? "" : ", ") + Quote(win.title) + " " + Quote(body);
    }
    return NotYet(found.empty() ? "no system message box" : found);
}

Outcome MainWindowEnabledCheck(const Command& c, const World& w) {
    if (auto unavailable = ScreenUnavailable(w)) return *unavailable;
    int index = MainWindow(*w.screen);
    if (index < 0) return NotYet("no main window");
    bool enabled = w.screen->windows[static_cast<size_t>(index)].enabled;
    // Compares the state with what the verb asks for: for "expect window-disabled" the right side
    // is false, so a disabled window gives false == false and holds.
    return When(enabled == (c.verb == "expect window-enabled"), enabled ? "enabled" : "disabled");
}

Outcome WindowSizeCheck(const Command& c, const World& w) {
    if (auto unavailable = ScreenUnavailable(w)) return *unavailable;
    int index = ForemostWindow(*w.screen);
    if (index < 0) return NotYet("no window");
    const WindowInfo& win = w.screen->windows[static_cast<size_t>(index)];
    // The toolkit draws a window's shadow in a margin around its content; the root
    // control has the size the window was given.
    const Box& root = w.screen->trees[static_cast<size_t>(index)].box;
    // Falls back to the window's outer box as long as the root control has no size of its own.
    const Box& size = root.width > 0 && root.height > 0 ? root : win.box;
    return When(size.width == Number(c.args[0]) && size.height == Number(c.args[1]),
                std::to_string(size.width) + " " + std::to_string(size.height) + " (" + win.className + ")");
}

// Waits only while the client runs. Once it has ended its exit does not change, so a wrong one is
// Never at once, and so is a client that was not started or left no exit.
Outcome ExitCheck(const Command& c, const World& w) {
    if (!w.client.started) return Never(ClientGone(w));
    if (w.client.running) return NotYet("still running");
    if (!w.client.exit) return Never(ClientGone(w));
    return w.client.exit->Is(Number(c.args[0])) ? Holds() : Never(w.client.exit->Describe());
}

// Gives no NotYet: a client that is not running fails the expectation without a wait.
Outcome RunningCheck(const Command&, const World& w) { return w.client.running ? Holds() : Never(ClientGone(w)); }

// The log is narrow text in the client's code page; one trace line is fixed in 936.
bool LogCarries(const World& w, const std::string& message) {
    // Without a log there is no message either, so "expect no-log" holds when the file is missing.
    if (!w.log) return false;
    // The scenario's text is UTF-8, so it goes through UTF-16 into each code page before its bytes
    // are compared with the log.
    std::u16string wide = plat::MultiByteToWide(plat::CP_UTF8, message);
    for (unsigned cp : {w.codePage, 936u})
        if (LogHasMessage(*w.log, plat::WideToMultiByte(cp, wide))) return true;
    return false;
}

// The two verbs wait differently. "expect log" is NotYet until the line turns up; "expect no-log"
// is settled at once, Holds if the line is absent at this moment and Never if it is there.
Outcome LogCheck(const Command& c, const World& w) {
    bool present = LogCarries(w, c.args[0].text);
    if (c.verb == "expect log") return When(present, w.log ? "no line with that message" : "no log file");
    return present ? Never("a line with that message") : Holds();
}

// Counts the sleeps of exactly the given length. For "expect slept 500 3", two of them give
// NotYet, three hold and four give Never, since further sleeps could only add to the count.
// Without a record of sleeps the count is 0.
Outcome SleptCheck(const Command& c, const World& w) {
    long long times = 0;
    if (w.sleeps)
        for (uint32_t ms : *w.sleeps) times += ms == Number(c.args[0]) ? 1 : 0;
    std::string found = std::to_string(times) + " times";
    if (times > Number(c.args[1])) return Never(found);
    return When(times == Number(c.args[1]), found);
}

// Each verb but "expect drive finger" returns from its own branch; that one is handled by the
// lines at the end.
Outcome DriveCheck(const Command& c, const World& w) {
    if (!w.machine) return NotYet(w.machineError.empty() ? "no machine state" : w.machineError);
    const sim::Drive* d = w.machine->FindDrive("");
    if (!d) return NotYet("no secure drive");
    if (c.verb == "expect drive fails") return When(d->failCount == Number(c.args[0]), std::to_string(d->failCount));
    if (c.verb == "expect drive fingers")
        return When(static_cast<long long>(d->fingers.size()) == Number(c.args[0]), std::to_string(d->fingers.size()));
    if (c.verb == "expect drive private-size") {
        // A size that does not parse becomes -1, which no volume's size equals, so it cannot match
        // by accident.
        int64_t bytes = sim::ParseSize(c.args[0].text).value_or(-1);
        return When(d->privateVolume.size == bytes, std::to_string(d->privateVolume.size) + " bytes");
    }
    if (c.verb == "expect drive password") {
        // The drive's password is compared as bytes in the client's code page, so the scenario's
        // UTF-8 is converted to that first. Finger names below go the other way, from the drive's
        // form into UTF-8.
        std::string wanted = plat::WideToMultiByte(w.codePage, plat::MultiByteToWide(plat::CP_UTF8, c.args[0].text));
        return When(d->password == wanted, d->password.empty() ? "no password" : Quote(d->password));
    }
    // Fingerprints count from 0; an index past the last one gives NotYet, as the finger may still
    // be enrolled.
    size_t index = static_cast<size_t>(Number(c.args[0]));
    if (index >= d->fingers.size()) return NotYet(std::to_string(d->fingers.size()) + " fingerprints");
    std::string name = sim::NameToUtf8(d->fingers[index].name);
    return When(name == c.args[1].text, Quote(name));
}

// The one list of expectations, each with the part of the World it reads; the Need must agree with
// what the check uses. Some entries fall back: "expect tip" takes the tooltip when the control has
// no tip, and "expect height" takes the height of the box when the control's own height is 0.
const std::map<std::string, std::pair<Need, Check>>& Checks() {
    static const std::map<std::string, std::pair<Need, Check>> checks{
        {"expect page", {Need::Screen, PageCheck}},
        {"expect visible", {Need::Screen, Flag(&Control::shown, true, "visible", "hidden")}},
        {"expect hidden", {Need::Screen, Flag(&Control::shown, false, "visible", "hidden")}},
        {"expect enabled", {Need::Screen, Flag(&Control::usable, true, "enabled", "disabled")}},
        {"expect disabled", {Need::Screen, Flag(&Control::usable, false, "enabled", "disabled")}},
        {"expect focused", {Need::Screen, Flag(&Control::focused, true, "focused", "not focused")}},
        {"expect text", {Need::Screen, Text([](const Control& k) { return k.text; })}},
        {"expect tip", {Need::Screen, Text([](const Control& k) { return k.tip.value_or(k.tooltip); })}},
        {"expect tooltip", {Need::Screen, Text([](const Control& k) { return k.tooltip; })}},
        {"expect image", {Need::Screen, Text([](const Control& k) { return ImageFile(k.image); })}},
        {"expect value", {Need::Screen, Integer([](const Control& k) { return k.value; }, "no value")}},
        {"expect height",
         {Need::Screen, Integer([](const Control& k) { return std::optional<int>(k.height ? k.height : k.box.height); },
                                "no height")}},
        {"expect rows", {Need::Screen, RowsCheck}},
        {"expect row", {Need::Screen, RowsCheck}},
        {"expect dialog", {Need::Screen, DialogCheck}},
        {"expect no-dialog", {Need::Screen, NoDialogCheck}},
        {"expect no-window", {Need::Screen, NoWindowCheck}},
        {"expect msgbox", {Need::Screen, MsgboxCheck}},
        {"expect window-disabled", {Need::Screen, MainWindowEnabledCheck}},
        {"expect window-enabled", {Need::Screen, MainWindowEnabledCheck}},
        {"expect window-size", {Need::Screen, WindowSizeCheck}},
        {"expect exit", {Need::Client, ExitCheck}},
        {"expect running", {Need::Client, RunningCheck}},
        {"expect log", {Need::Log, LogCheck}},
        {"expect no-log", {Need::Log, LogCheck}},
        {"expect slept", {Need::Sleeps, SleptCheck}},
        {"expect drive fails", {Need::Machine, DriveCheck}},
        {"expect drive password", {Need::Machine, DriveCheck}},
        {"expect drive fingers", {Need::Machine, DriveCheck}},
        {"expect drive finger", {Need::Machine, DriveCheck}},
        {"expect drive private-size", {Need::Machine, DriveCheck}},
    };
    return checks;
}

}  // namespace

bool IsExpectation(const std::string& verb) { return Checks().count(verb) != 0; }

// An unknown verb asks for no more than the client; Evaluate then turns it into Never.
Need NeedOf(const std::string& verb) {
    auto it = Checks().find(verb);
    return it == Checks().end() ? Need::Client : it->second.first;
}

Outcome Evaluate(const Command& command, const World& world) {
    auto it = Checks().find(command.verb);
    if (it == Checks().end()) return Never("no such expectation");
    return it->second.second(command, world);
}

// Gives the command back as it reads in a script, less its leading "expect " of seven characters:
// "expect page home" becomes "page home". Arguments that were quoted get their quotes and escapes
// again.
std::string DescribeExpectation(const Command& command) {
    std::string text = command.verb.rfind("expect ", 0) == 0 ? command.verb.substr(7) : command.verb;
    for (const Word& w : command.args) text += " " + (w.quoted ? Quote(w.text) : w.text);
    return text;
}

std::string Quote(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters; as unsigned they are copied unchanged, which keeps UTF-8 text readable.
        const auto byte = static_cast<unsigned char>(c);
        // Adds only the backslash; the character itself follows in the last branch below.
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Two hex digits, high half first: a tab, byte 9, becomes \x09.
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Takes the file name out of an image description: "file='a.png' dest='0,0,8,8'" gives "a.png". A
// text without "file='" is returned whole, as a plain name.
std::string ImageFile(const std::string& image) {
    size_t file = image.find("file='");
    if (file == std::string::npos) return image;
    // Skips the six characters of "file='".
    size_t start = file + 6;
    size_t end = image.find('\'', start);
    // Without a closing quote the name runs to the end of the text.
    return image.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace scenario
