/*
 * Checks how a line of the scenario script turns into input. Each test parses a line, passes it to
 * RunAction with a hand-built Snapshot of windows and control trees, and compares the returned
 * step and the calls that reached a RecordingPeer. Done means the input was sent; Retry means the
 * screen cannot take the action yet. The slide tests go further and feed the mouse input to a real
 * CSliderUI, so that its own arithmetic decides the value.
 */
#include <gtest/gtest.h>

#include "tests/runner/Actions.h"
#include "tests/unit/runner/Canned.h"
#include "ui/Geometry.h"
#include "ui/Progress.h"

namespace scenario {
namespace {

using namespace canned;

// Records the input it is given; mouse input also goes to a real slider when one is set,
// as the window routes it: a press only inside the slider's box, and the moves and the
// release after it to the slider that took it.
class RecordingPeer : public Peer {
public:
    std::vector<std::string> calls;
    ui::CSliderUI* slider = nullptr;
    bool captured = false;

    // Supplies no fresh snapshot, so an action has to work from the one the test passes in.
    bool Take(Snapshot*, std::string*) override { return false; }
    bool Click(uint64_t window, const std::string& control, int nth, std::string*) override {
        // The log keeps the window id, the control name and the number among controls of that
        // name, counted from 0 in tree order. The expected strings in the tables follow this
        // format exactly.
        calls.push_back("click " + std::to_string(window) + " " + control + " " + std::to_string(nth));
        return true;
    }
    bool Mouse(uint64_t window, const std::string& action, int x, int y, std::string*) override {
        calls.push_back("mouse " + std::to_string(window) + " " + action);
        const ui::POINT pt{x, y};
        // Decided anew at each press and kept until the release, so moves outside the box still
        // reach the slider. It can only become true with a slider set, which is what makes the
        // slider-> call below valid.
        if (action == "down") captured = slider && ui::Contains(slider->GetPos(), pt);
        if (captured) {
            ui::TEventUI e;
            e.Type = action == "down" ? ui::UIEVENT_BUTTONDOWN
                     : action == "up" ? ui::UIEVENT_BUTTONUP
                                      : ui::UIEVENT_MOUSEMOVE;
            e.ptMouse = pt;
            slider->DoEvent(e);
        }
        // Cleared after the event went out, so the release itself still reaches the slider.
        if (action == "up") captured = false;
        return true;
    }
    bool Wheel(uint64_t window, int x, int y, int notches, std::string*) override {
        calls.push_back("wheel " + std::to_string(window) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(notches));
        return true;
    }
    bool Type(uint64_t window, const std::string& text, std::string*) override {
        calls.push_back("type " + std::to_string(window) + " " + text);
        return true;
    }
    bool Key(uint64_t window, const std::string& key, std::string*) override {
        calls.push_back("key " + std::to_string(window) + " " + key);
        return true;
    }
    bool Paste(uint64_t window, const std::string& text, std::string*) override {
        calls.push_back("paste " + std::to_string(window) + " " + text);
        return true;
    }
    bool SaveFrame(uint64_t, const std::string&, std::string*) override { return true; }
    bool Connected() const override { return true; }
};

// EXPECT does not stop the test, so a line that yields no command is reported and an empty Command
// comes back instead of an index past the end.
Command Parse(const std::string& line) {
    Script s = ParseScript(line);
    EXPECT_TRUE(s.errors.empty()) << line;
    return s.commands.empty() ? Command{} : s.commands[0];
}

Snapshot OverMain(const json& dialog, bool mainEnabled = false) {
    Snapshot s;
    // Front to back: the dialog is window 7, above main window 1. The trees stand in the same
    // order as the windows, so both lists must change together. The main window is disabled by
    // default, as it is under a modal dialog.
    s.windows = {Window(7, "MessageDlg", "MessageDlg"), Window(1, "ORVEX", "", mainEnabled)};
    s.trees = {Tree(dialog), Tree(MainWindow("operator_zhiwen", {Row("1", "admin"), Row("5", "bob")}))};
    return s;
}

TEST(ScenarioActions, AnswerHitsTheButtonOfTheFrontPanel) {
    // calls is the complete list in order, so an empty one on a Retry row also proves that no
    // input was sent before the action gave up.
    const struct {
        json dialog;
        const char* line;
        Step step;
        std::vector<std::string> calls;
    } cases[] = {
        // message_rename never hides, so its confirm_btn comes first in tree order and
        // lies under the notice panel; the notice's own is the one a person hits.
        {Dialog("notice", "t"), "answer ok", Step::Done, {"click 7 confirm_btn 1"}},
        {Dialog("question", "t"), "answer ok", Step::Done, {"click 7 confirm_btn 0"}},
        {Dialog("question", "t"), "answer cancel", Step::Done, {"click 7 cancel_btn 0"}},
        {Dialog("rename", "Rename"),
         "answer ok \"Neo\"",
         Step::Done,
         {"click 7 messagedlg_edit 0", "type 7 Neo", "click 7 confirm_btn 0"}},
        // The progress window's button shows only with the result.
        {Dialog("progress", "wait"), "answer ok", Step::Retry, {}},
        {Dialog("progress", "done", true), "answer ok", Step::Done, {"click 7 process_confirm_btn 0"}},
        {Dialog("notice", "t"), "answer cancel", Step::Retry, {}},
        // Nothing is typed into a dialog that cannot take the answer yet.
        {Dialog("notice", "t"), "answer ok \"Neo\"", Step::Retry, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " on " + c.dialog.dump());
        // A new peer for each case, so that its log starts empty.
        RecordingPeer peer;
        ActionResult r = RunAction(Parse(c.line), OverMain(c.dialog), peer);
        EXPECT_EQ(r.step, c.step) << r.error;
        EXPECT_EQ(peer.calls, c.calls);
    }
    RecordingPeer peer;
    Snapshot none = OverMain(Dialog("notice", "t"));
    // The notice is still in the tree, but its window is hidden, so there is nothing a person
    // could answer.
    none.windows[0].visible = false;
    EXPECT_EQ(RunAction(Parse("answer ok"), none, peer).step, Step::Retry);
}

TEST(ScenarioActions, InputGoesToTheNamedControlOnceItCanTakeIt) {
    Snapshot mainOnly;
    mainOnly.windows = {Window(1, "ORVEX")};
    // Row "5" is the second row, so "5/..." and "#1/..." name the same one: the first goes by the
    // row's name, the second by its position from 0. Both lead to button number 1. The delete
    // button works only in that row, yet it is still number 1, so the numbering also counts
    // controls that cannot be clicked.
    json tree = MainWindow("operator_zhiwen", {Row("1", "admin"), Row("5", "bob", true)});
    mainOnly.trees = {Tree(tree)};
    const struct {
        const char* line;
        Step step;
        std::vector<std::string> calls;
    } cases[] = {
        {"click 5/btn_listitem_more", Step::Done, {"click 1 btn_listitem_more 1"}},
        {"click #1/btn_listitem_delete", Step::Done, {"click 1 btn_listitem_delete 1"}},
        {"click #0", Step::Done, {"click 1 1 0"}},
        {"click #0/btn_listitem_delete", Step::Retry, {}},
        {"click closebtn", Step::Done, {"click 1 closebtn 1"}},
        {"close", Step::Done, {"click 1 closebtn 1"}},
        {"clear #1/btn_listitem_more", Step::Done, {"click 1 btn_listitem_more 1", "key 1 ctrl+a", "key 1 backspace"}},
        {"type 1/btn_listitem_more \"ab\"", Step::Done, {"click 1 btn_listitem_more 0", "type 1 ab"}},
        {"paste 1/btn_listitem_more \"a!!b\"", Step::Done, {"click 1 btn_listitem_more 0", "paste 1 a!!b"}},
        {"key enter", Step::Done, {"key 1 enter"}},
        {"click btn_missing", Step::Retry, {}},
        {"msgbox ok", Step::Retry, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RecordingPeer peer;
        ActionResult r = RunAction(Parse(c.line), mainOnly, peer);
        EXPECT_EQ(r.step, c.step) << r.error;
        EXPECT_EQ(peer.calls, c.calls);
    }
    // A modal dialog leaves the main window disabled: no input reaches it.
    RecordingPeer peer;
    // The main: prefix aims past the dialog in front. The error has to say why the action waits,
    // so the test looks for the word as well as the step.
    ActionResult r = RunAction(Parse("click main:closebtn"), OverMain(Dialog("notice", "t")), peer);
    EXPECT_EQ(r.step, Step::Retry);
    EXPECT_NE(r.error.find("disabled"), std::string::npos);
    EXPECT_TRUE(peer.calls.empty());
}

json Rect(int x, int y, int width, int height) { return {{"x", x}, {"y", y}, {"width", width}, {"height", height}}; }

TEST(ScenarioActions, ClickScrollsTheListTowardsAControlItCutsOff) {
    // The list shows y 100 to 200 of the window; the button's box and the part of it
    // the automation interface reports showing.
    const struct {
        json box, visible;
        Step step;
        std::vector<std::string> calls;
        const char* error;
    } cases[] = {
        {Rect(300, 150, 40, 20), Rect(300, 150, 40, 20), Step::Done, {"click 1 btn_more 0"}, ""},
        {Rect(300, 185, 40, 20), Rect(300, 185, 40, 15), Step::Done, {"click 1 btn_more 0"}, ""},
        {Rect(300, 195, 40, 20), Rect(300, 195, 40, 5), Step::Retry, {"wheel 1 200,150 -1"}, "scrolled out of view"},
        {Rect(300, 230, 40, 20), Rect(0, 0, 0, 0), Step::Retry, {"wheel 1 200,150 -1"}, "scrolled out of view"},
        {Rect(300, 60, 40, 20), Rect(0, 0, 0, 0), Step::Retry, {"wheel 1 200,150 1"}, "scrolled out of view"},
        // Cut off across, where no scrolling of the list brings it in.
        {Rect(390, 150, 40, 20), Rect(390, 150, 10, 20), Step::Retry, {}, "clipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box.dump());
        json button = With(Node("btn_more"), c.box);
        button["visibleRect"] = c.visible;
        // The button sits inside a row of the list, since scrolling can only help a control that
        // has a list above it. The wheel goes to the centre of this box: x 0 + 400 / 2 = 200 and y
        // 100 + 100 / 2 = 150. Notch -1 moves towards controls below the box and 1 towards those
        // above.
        json list =
            With(Node("list_zhiwen", {Node("", {With(Node("row", {button}), {{"kind", "ListContainerElement"}})})}),
                 Rect(0, 100, 400, 100));
        list["kind"] = "List";
        list["visibleRect"] = Rect(0, 100, 400, 100);
        Snapshot screen;
        screen.windows = {Window(1, "ORVEX")};
        screen.trees = {Tree(Node("", {list}))};
        RecordingPeer peer;
        ActionResult r = RunAction(Parse("click btn_more"), screen, peer);
        // A scroll ends in Retry after one notch, because the button's new place can only be known
        // from a later snapshot.
        EXPECT_EQ(r.step, c.step) << r.error;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(peer.calls, c.calls);
    }
}

TEST(ScenarioActions, MsgboxOkClicksTheSystemBoxButton) {
    Snapshot s;
    // #32770 is the Windows class for system dialogs. The box is in front and the main window
    // disabled, so the click must carry window id 9.
    s.windows = {Window(9, "#32770", "Prompts"), Window(1, "ORVEX", "", false)};
    s.trees = {Tree(Node("", {With(Node("text"), {{"text", "Failed to load d3d9.dll"}}), Node("ok_btn")})),
               Tree(MainWindow("zhuce"))};
    RecordingPeer peer;
    EXPECT_EQ(RunAction(Parse("msgbox ok"), s, peer).step, Step::Done);
    EXPECT_EQ(peer.calls, std::vector<std::string>{"click 9 ok_btn 0"});
}

TEST(ScenarioActions, SlideLeavesTheToolkitsSliderAtEveryValue) {
    // The partition page's slider, the progress bar's range, and a narrow one (a person
    // can reach every value only while there are more pixels than values).
    const struct {
        ui::RECT rc;
        // The first slider has 332 pixels for 99 values, about 3.4 each; the second 250 for 10;
        // the narrow one 50 for 21, about 2.4 each. That leaves little room for rounding errors in
        // the last.
        int min, max;
    } sliders[] = {{{44, 300, 376, 327}, 1, 99}, {{55, 60, 305, 87}, 1, 10}, {{10, 10, 60, 20}, 0, 20}};
    for (const auto& s : sliders) {
        // The thumb's place depends on the starting value, so each target is tried from both ends
        // and the middle: 1, 50 and 99 for the first slider.
        for (int start : {s.min, (s.min + s.max) / 2, s.max}) {
            for (int wanted = s.min; wanted <= s.max; ++wanted) {
                // Made anew for each pair of start and target, so nothing carries over from the
                // drag before.
                ui::CSliderUI slider;
                slider.SetMinValue(s.min);
                slider.SetMaxValue(s.max);
                slider.SetValue(start);
                slider.SetPos(s.rc);
                Snapshot screen;
                screen.windows = {Window(1, "ORVEX")};
                // Describes the same box, range and value as the real slider. RunAction sees only
                // this description, so a difference between the two would make it aim at the wrong
                // pixel.
                screen.trees = {Tree(Node("", {With(Node("slider_operator_size"), {{"x", s.rc.left},
                                                                                   {"y", s.rc.top},
                                                                                   {"width", s.rc.right - s.rc.left},
                                                                                   {"height", s.rc.bottom - s.rc.top},
                                                                                   {"value", start},
                                                                                   {"min", s.min},
                                                                                   {"max", s.max}})}))};
                RecordingPeer peer;
                peer.slider = &slider;
                ActionResult r = RunAction(Parse("slide slider_operator_size " + std::to_string(wanted)), screen, peer);
                ASSERT_EQ(r.step, Step::Done) << r.error;
                // Reads the value from the slider itself, as the peer's log holds no coordinates
                // and could not show where the drag ended.
                ASSERT_EQ(slider.GetValue(), wanted) << "from " << start << " in " << s.min << ".." << s.max;
            }
        }
    }
}

TEST(ScenarioActions, SlidePastTheEndsStopsAtThem) {
    ui::CSliderUI slider;
    slider.SetMinValue(1);
    slider.SetMaxValue(99);
    slider.SetValue(10);
    slider.SetPos({44, 300, 376, 327});
    Snapshot screen;
    screen.windows = {Window(1, "ORVEX")};
    // The size follows from the position set above: 376 - 44 = 332 wide and 327 - 300 = 27 high.
    screen.trees = {Tree(Node(
        "", {With(Node("s"),
                  {{"x", 44}, {"y", 300}, {"width", 332}, {"height", 27}, {"value", 10}, {"min", 1}, {"max", 99}})}))};
    RecordingPeer peer;
    peer.slider = &slider;
    // 0 lies below the minimum, so the slider ends at 1; the 150 further down ends at the maximum,
    // 99.
    ASSERT_EQ(RunAction(Parse("slide s 0"), screen, peer).step, Step::Done);
    EXPECT_EQ(slider.GetValue(), 1);
    // Runs on the same snapshot, which still reports 10 although the slider now stands at 1. The
    // drag has to end at the right place all the same.
    ASSERT_EQ(RunAction(Parse("slide s 150"), screen, peer).step, Step::Done);
    EXPECT_EQ(slider.GetValue(), 99);
    // The tree holds no control named zhuce, so the action waits for one to appear.
    EXPECT_EQ(RunAction(Parse("slide main:zhuce 3"), screen, peer).step, Step::Retry);
}

}  // namespace
}  // namespace scenario
