// The bridge module as ATK readers see it, loaded as the client loads it, over a toolkit
// made of a table, without a bus: roles, states, the interfaces each kind has, what those
// interfaces answer and pass on, and the signals each change raises.

#include <atk/atk.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/accessibility/Bridge.h"

namespace {

using namespace ui::accessibility;

// One row of the table: what the toolkit would answer about a node. The order of children must
// agree with each child's info.indexInParent, because the fixture finds objects by that index.
struct FakeNode {
    NodeInfo info;
    std::vector<NodeId> children;
    ScreenRect extents;
    std::string text;
    int caret = 0;
    ValueInfo value;
};

// The toolkit's answers from a table; what the module asks it to do is written down.
class TableToolkit : public Toolkit {
public:
    // Tests change this map directly and then tell the bridge about the change, as a real toolkit
    // would.
    std::map<NodeId, FakeNode> nodes;
    // Requests in the order they came, as text with the node id, so that a test can compare the
    // whole sequence at once.
    std::vector<std::string> calls;

    // Null for an unknown id, which the answers below turn into empty defaults. Unlike nodes[id],
    // this does not add an entry for it.
    const FakeNode* Node(NodeId id) const {
        auto it = nodes.find(id);
        return it == nodes.end() ? nullptr : &it->second;
    }
    NodeId Application() override { return kApplicationId; }
    // Erasing an id from the table makes this return false, which is how a test takes a node away
    // from the toolkit.
    bool Describe(NodeId id, NodeInfo* info) override {
        if (!Node(id)) return false;
        *info = Node(id)->info;
        return true;
    }
    std::vector<NodeId> Children(NodeId id) override { return Node(id) ? Node(id)->children : std::vector<NodeId>{}; }
    ScreenRect Extents(NodeId id) override { return Node(id) ? Node(id)->extents : ScreenRect{}; }
    std::string Text(NodeId id) override { return Node(id) ? Node(id)->text : ""; }
    int CaretOffset(NodeId id) override { return Node(id) ? Node(id)->caret : 0; }
    bool Selection(NodeId, int*, int*) override { return false; }
    bool SetSelection(NodeId id, int start, int end) override {
        calls.push_back("select " + std::to_string(id) + " " + std::to_string(start) + "-" + std::to_string(end));
        return true;
    }
    // Unlike the other edits this one really changes the text and caret, because the caret is read
    // back afterwards. Inserting "a" at 1 into "xy" gives "xay" and caret 2.
    bool InsertText(NodeId id, int position, const std::string& text) override {
        calls.push_back("insert " + std::to_string(id) + " @" + std::to_string(position) + " " + text);
        nodes[id].text.insert(static_cast<size_t>(position), text);
        nodes[id].caret = position + static_cast<int>(g_utf8_strlen(text.c_str(), -1));
        return true;
    }
    // Only recorded; the text stays as it was.
    bool DeleteText(NodeId id, int start, int end) override {
        calls.push_back("delete " + std::to_string(id) + " " + std::to_string(start) + "-" + std::to_string(end));
        return true;
    }
    bool SetTextContents(NodeId id, const std::string& text) override {
        calls.push_back("contents " + std::to_string(id) + " " + text);
        return true;
    }
    // Only index 0 succeeds, matching the single action the button has.
    bool DoAction(NodeId id, int index) override {
        calls.push_back("action " + std::to_string(id) + " " + std::to_string(index));
        return index == 0;
    }
    bool GetValue(NodeId id, ValueInfo* value) override {
        if (!Node(id) || !Node(id)->info.hasValue) return false;
        *value = Node(id)->value;
        return true;
    }
    // Cut to a whole number to keep the recorded text simple: 42.0 is written as "42".
    bool SetValue(NodeId id, double value) override {
        calls.push_back("value " + std::to_string(id) + " " + std::to_string(static_cast<int>(value)));
        return true;
    }
    bool GrabFocus(NodeId id) override {
        calls.push_back("focus " + std::to_string(id));
        return true;
    }
    // Left empty, since the tests call the bridge directly and run no main loop.
    void RequestDispatch() override {}
};

// These numbers reappear in the recorded calls: "insert 5" is an insertion into the password
// field.
constexpr NodeId kFrame = 2, kButton = 3, kLabel = 4, kField = 5, kSlider = 6;

// Loads the module once for the whole suite and makes a new table and bridge for every test. The
// module stays loaded between tests, so the factory pointer remains good.
class AtkModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW makes an unresolved symbol fail here, with a message from dlerror, instead of
        // at its first use in some test.
        s_module = dlopen(TESSALY_ATK_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(s_module, nullptr) << dlerror();
        s_factory = reinterpret_cast<BridgeFactory>(dlsym(s_module, kBridgeFactoryName));
        ASSERT_NE(s_factory, nullptr);
    }

    // The table is filled before the bridge is made, so the bridge finds a complete tree when it
    // first asks.
    void SetUp() override {
        // Parents must be added before their children, as a child's index is the number of
        // children its parent has so far. Under the frame, the button gets 0, the label 1, the
        // field 2 and the slider 3.
        auto add = [&](NodeId id, NodeId parent, Role role, const char* name, uint32_t states, ScreenRect extents) {
            FakeNode& n = toolkit.nodes[id];
            n.info.parent = parent;
            n.info.role = role;
            n.info.name = name;
            n.info.states = states;
            n.extents = extents;
            // The application has parent 0 and is therefore entered in nobody's list of children.
            if (parent) {
                n.info.indexInParent = static_cast<int>(toolkit.nodes[parent].children.size());
                toolkit.nodes[parent].children.push_back(id);
            }
        };
        const uint32_t shown = state::kVisible | state::kShowing | state::kEnabled | state::kSensitive;
        add(kApplicationId, 0, Role::Application, "Tessaly", 0, {});
        // Extents are given in screen coordinates, for children as well; the coordinate test
        // depends on this frame starting at 100, 50.
        add(kFrame, kApplicationId, Role::Frame, "Main", shown | state::kActive, {100, 50, 400, 300});
        add(kButton, kFrame, Role::PushButton, "OK", shown | state::kFocusable, {120, 80, 60, 20});
        toolkit.nodes[kButton].info.actions = {"click"};
        toolkit.nodes[kButton].info.description = "Confirm";
        add(kLabel, kFrame, Role::Label, "two words here", shown, {120, 110, 200, 20});
        // Flags such as hasText and hasValue, together with the actions and states, tell the
        // module which interfaces an object should have.
        toolkit.nodes[kLabel].info.hasText = true;
        toolkit.nodes[kLabel].text = "two words here";
        add(kField, kFrame, Role::PasswordText, "PIN", shown | state::kFocusable | state::kEditable,
            {120, 140, 200, 20});
        toolkit.nodes[kField].info.hasText = true;
        toolkit.nodes[kField].text = "xy";
        toolkit.nodes[kField].caret = 2;
        add(kSlider, kFrame, Role::Slider, "Share", shown, {120, 170, 200, 20});
        toolkit.nodes[kSlider].info.hasValue = true;
        toolkit.nodes[kSlider].value = {10, 1, 99, 1, true};
        // The factory returns a raw pointer that the fixture owns from here on. The bridge is
        // given the address of the table, which has to outlive it.
        bridge.reset(s_factory(&toolkit, kBridgeVersion, false));
        ASSERT_NE(bridge, nullptr);
        root = atk_get_root();
        ASSERT_NE(root, nullptr);
    }

    // Only one bridge may exist at a time, so one left alive would make the factory refuse the
    // next test's SetUp.
    void TearDown() override { bridge.reset(); }

    // The returned pointer is borrowed, good only while the module holds its object. A test that
    // removes the node must take a reference of its own first.
    AtkObject* Child(AtkObject* parent, int index) {
        AtkObject* child = atk_object_ref_accessible_child(parent, index);
        if (child) g_object_unref(child);  // the module keeps its own reference
        return child;
    }
    AtkObject* Frame() { return Child(root, 0); }
    // Works for direct children of the frame only, as it looks the stored index up there.
    AtkObject* Of(NodeId id) { return Child(Frame(), toolkit.nodes[id].info.indexInParent); }

    static inline void* s_module = nullptr;
    static inline BridgeFactory s_factory = nullptr;
    // Declared before the bridge, so that it is destroyed after it.
    TableToolkit toolkit;
    std::unique_ptr<Bridge> bridge;
    AtkObject* root = nullptr;
};

// The fixture's bridge is alive throughout, so the second call is refused although its version is
// right.
TEST_F(AtkModuleTest, RefusesAnotherVersionAndASecondBridge) {
    EXPECT_EQ(s_factory(&toolkit, kBridgeVersion + 1, false), nullptr);
    EXPECT_EQ(s_factory(&toolkit, kBridgeVersion, false), nullptr);
}

// Checks each interface both ways: an object must have those its kind calls for and lack the
// others. Every kind in the table must be a component, having a place on the screen.
TEST_F(AtkModuleTest, ObjectsCarryTheirRolesNamesStatesAndOnlyTheirKindsInterfaces) {
    EXPECT_STREQ(atk_get_toolkit_name(), "Tessaly");
    EXPECT_EQ(atk_object_get_role(root), ATK_ROLE_APPLICATION);
    EXPECT_STREQ(atk_object_get_name(root), "Tessaly");
    ASSERT_EQ(atk_object_get_n_accessible_children(root), 1);
    struct Case {
        NodeId id;
        AtkRole role;
        const char* name;
        bool action, text, editable, value, window;
    };
    const Case cases[] = {
        {kFrame, ATK_ROLE_FRAME, "Main", false, false, false, false, true},
        {kButton, ATK_ROLE_PUSH_BUTTON, "OK", true, false, false, false, false},
        {kLabel, ATK_ROLE_LABEL, "two words here", false, true, false, false, false},
        {kField, ATK_ROLE_PASSWORD_TEXT, "PIN", false, true, true, false, false},
        {kSlider, ATK_ROLE_SLIDER, "Share", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        // The frame hangs below the root, where Of does not look.
        AtkObject* object = c.id == kFrame ? Frame() : Of(c.id);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_EQ(atk_object_get_role(object), c.role) << c.name;
        EXPECT_STREQ(atk_object_get_name(object), c.name);
        EXPECT_EQ(ATK_IS_ACTION(object), c.action) << c.name;
        EXPECT_EQ(ATK_IS_TEXT(object), c.text) << c.name;
        EXPECT_EQ(ATK_IS_EDITABLE_TEXT(object), c.editable) << c.name;
        EXPECT_EQ(ATK_IS_VALUE(object), c.value) << c.name;
        EXPECT_EQ(ATK_IS_WINDOW(object), c.window) << c.name;
        EXPECT_TRUE(ATK_IS_COMPONENT(object)) << c.name;
        EXPECT_EQ(atk_object_get_parent(object), c.id == kFrame ? root : Frame()) << c.name;
    }
    EXPECT_STREQ(atk_object_get_description(Of(kButton)), "Confirm");
    // The label was the second child added to the frame, so its index is 1.
    EXPECT_EQ(atk_object_get_index_in_parent(Of(kLabel)), 1);

    // ATK hands out a new reference to the state set, which the caller has to release.
    AtkStateSet* set = atk_object_ref_state_set(Of(kField));
    for (AtkStateType s : {ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_ENABLED, ATK_STATE_SENSITIVE,
                           ATK_STATE_FOCUSABLE, ATK_STATE_EDITABLE}) {
        EXPECT_TRUE(atk_state_set_contains_state(set, s)) << atk_state_type_get_name(s);
    }
    // The table gives the field the focusable state but not the focused one; the two must not be
    // mixed up.
    EXPECT_FALSE(atk_state_set_contains_state(set, ATK_STATE_FOCUSED));
    g_object_unref(set);
}

// Requests go in through ATK's public functions, and the recorded calls are compared at the end,
// which checks arguments and order together. Adding a request here means adding its line to that
// list.
TEST_F(AtkModuleTest, InterfacesPassTheReadersRequestsOn) {
    AtkObject* button = Of(kButton);
    EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(button)), 1);
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(button), 0), "click");
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(button), 0));
    // The button has one action, so index 1 is out of range and has no name.
    EXPECT_EQ(atk_action_get_name(ATK_ACTION(button), 1), nullptr);

    AtkObject* field = Of(kField);
    gint position = 1;
    // The length of 1 limits the insertion to "a". The position goes in as 1 and is moved on by
    // the call.
    atk_editable_text_insert_text(ATK_EDITABLE_TEXT(field), "ab", 1, &position);
    // The caret the toolkit has after typing is where the reader goes on.
    EXPECT_EQ(position, 2);
    // An end of -1 means the end of the text. The field holds "xay" after the insertion, so the
    // toolkit is asked to delete 0 to 3.
    atk_editable_text_delete_text(ATK_EDITABLE_TEXT(field), 0, -1);
    atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(field), "xyz");
    // Moving the caret reaches the toolkit as an empty selection, recorded as "select 5 1-1".
    EXPECT_TRUE(atk_text_set_caret_offset(ATK_TEXT(field), 1));
    EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(field)));

    AtkObject* slider = Of(kSlider);
    gdouble current = 0;
    atk_value_get_value_and_text(ATK_VALUE(slider), &current, nullptr);
    EXPECT_EQ(current, 10);
    // Readers still use the older calls too.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GValue v = G_VALUE_INIT;
    // The value starts uninitialised and the module gives it its type, here double. It has to be
    // unset afterwards.
    atk_value_get_current_value(ATK_VALUE(slider), &v);
    EXPECT_EQ(g_value_get_double(&v), 10);
    g_value_unset(&v);
    G_GNUC_END_IGNORE_DEPRECATIONS
    AtkRange* range = atk_value_get_range(ATK_VALUE(slider));
    EXPECT_EQ(atk_range_get_lower_limit(range), 1);
    EXPECT_EQ(atk_range_get_upper_limit(range), 99);
    // The range is a fresh copy that belongs to the caller.
    atk_range_free(range);
    atk_value_set_value(ATK_VALUE(slider), 42);
    // The older call takes a value of any numeric type. An int is used to check that it is
    // converted: 7 must arrive as "value 6 7", just as the double 42 does.
    GValue to = G_VALUE_INIT;
    g_value_init(&to, G_TYPE_INT);
    g_value_set_int(&to, 7);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    EXPECT_TRUE(atk_value_set_current_value(ATK_VALUE(slider), &to));
    G_GNUC_END_IGNORE_DEPRECATIONS

    EXPECT_EQ(toolkit.calls, (std::vector<std::string>{"action 3 0", "insert 5 @1 a", "delete 5 0-3", "contents 5 xyz",
                                                       "select 5 1-1", "focus 5", "value 6 42", "value 6 7"}));
}

// The label has 3 + 1 + 5 + 1 + 4 = 14 characters. A word runs up to the start of the next, so
// offset 5 gives "words " with its space, from 4 to 10. An offset past the end gives an empty
// string at 14, 14.
TEST_F(AtkModuleTest, TextIsCutByCharactersWordsAndLines) {
    AtkText* text = ATK_TEXT(Of(kLabel));
    EXPECT_EQ(atk_text_get_character_count(text), 14);
    struct Case {
        AtkTextGranularity granularity;
        int offset;
        const char* expected;
        int start, end;
    };
    const Case cases[] = {
        {ATK_TEXT_GRANULARITY_CHAR, 4, "w", 4, 5},
        {ATK_TEXT_GRANULARITY_WORD, 5, "words ", 4, 10},
        {ATK_TEXT_GRANULARITY_WORD, 0, "two ", 0, 4},
        {ATK_TEXT_GRANULARITY_WORD, 13, "here", 10, 14},
        {ATK_TEXT_GRANULARITY_LINE, 7, "two words here", 0, 14},
        {ATK_TEXT_GRANULARITY_CHAR, 99, "", 14, 14},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows up a call that leaves the bounds unwritten, as no case expects that
        // value.
        gint start = -1, end = -1;
        gchar* got = atk_text_get_string_at_offset(text, c.offset, c.granularity, &start, &end);
        EXPECT_STREQ(got, c.expected) << c.offset;
        EXPECT_EQ(start, c.start) << c.offset;
        EXPECT_EQ(end, c.end) << c.offset;
        g_free(got);
    }
    // The end is exclusive: 4 to 9 takes the five letters and leaves the space.
    gchar* slice = atk_text_get_text(text, 4, 9);
    EXPECT_STREQ(slice, "words");
    g_free(slice);
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(Of(kField))), 2);
    EXPECT_EQ(atk_text_get_character_at_offset(text, 4), static_cast<gunichar>('w'));
}

// The button is at 120, 80 on the screen and the frame at 100, 50, which leaves 20, 30 within the
// window. The frame is also the button's parent, so both relative systems give the same answer.
TEST_F(AtkModuleTest, ExtentsInEachCoordinateSystem) {
    struct Case {
        AtkCoordType coords;
        int x, y;
    };
    for (const Case& c : {Case{ATK_XY_SCREEN, 120, 80}, Case{ATK_XY_WINDOW, 20, 30}, Case{ATK_XY_PARENT, 20, 30}}) {
        gint x = 0, y = 0, w = 0, h = 0;
        atk_component_get_extents(ATK_COMPONENT(Of(kButton)), &x, &y, &w, &h, c.coords);
        EXPECT_EQ(x, c.x) << c.coords;
        EXPECT_EQ(y, c.y) << c.coords;
        EXPECT_EQ(w, 60);
        EXPECT_EQ(h, 20);
    }
    // The field covers x from 120 to 320 and y from 140 to 160, so the point lies in it. The hit
    // comes with a reference to release, whereas 10, 10 is outside the frame and finds nothing.
    AtkObject* hit = atk_component_ref_accessible_at_point(ATK_COMPONENT(Frame()), 130, 145, ATK_XY_SCREEN);
    EXPECT_EQ(hit, Of(kField));
    if (hit) g_object_unref(hit);
    EXPECT_EQ(atk_component_ref_accessible_at_point(ATK_COMPONENT(Frame()), 10, 10, ATK_XY_SCREEN), nullptr);
}

// What the ATK bridge hears through the global listeners it installs.
std::vector<std::string>* g_heard = nullptr;

// Writes a signal as "name source:detail", leaving out the detail when there is none and putting
// "?" for a source without a name. ATK's listeners carry no user data, hence the global list.
// Returning TRUE keeps the listener installed; FALSE would remove it after its first signal.
gboolean Hear(GSignalInvocationHint* hint, guint, const GValue* values, gpointer) {
    AtkObject* source = ATK_OBJECT(g_value_get_object(&values[0]));
    std::string line = std::string(g_signal_name(hint->signal_id)) + " " + (atk_object_get_name(source) ?: "?");
    if (hint->detail) line += std::string(":") + g_quark_to_string(hint->detail);
    g_heard->push_back(line);
    return TRUE;
}

// Compares everything heard with one exact list, so a missing, extra or misplaced signal fails the
// test. The table is changed before each matching notice where the module may ask for the new
// state.
TEST_F(AtkModuleTest, ChangesRaiseTheSignalsTheBridgeListensTo) {
    std::vector<std::string> heard;
    g_heard = &heard;
    std::vector<guint> listeners;
    for (const char* type :
         {"Gtk:AtkObject:children-changed", "Gtk:AtkObject:state-change", "Gtk:AtkObject:property-change",
          "Gtk:AtkText:text-insert", "Gtk:AtkText:text-remove", "Atk:AtkWindow:create", "Atk:AtkWindow:activate",
          "Gtk:AtkText:text-caret-moved", "Gtk:AtkValue:value-changed"}) {
        // An id of 0 means that the listener was not installed, as the unknown type name below
        // shows.
        const guint id = atk_add_global_event_listener(Hear, type);
        EXPECT_NE(id, 0u) << type;
        listeners.push_back(id);
    }
    EXPECT_EQ(atk_add_global_event_listener(Hear, "Gtk:NoSuchType:x"), 0u);
    for (NodeId id : {kButton, kLabel, kField, kSlider}) Of(id);  // readers have seen these

    toolkit.nodes[kLabel].info.name = "renamed";
    // The table already has the new name, so the signal's source is heard as "renamed".
    bridge->NameChanged(kLabel);
    bridge->TextRemoved(kLabel, 0, "two");
    // Two characters of several bytes each, so text outside ASCII passes through the signal too.
    bridge->TextInserted(kLabel, 0, "\u6307\u7EB9");
    bridge->StateChanged(kButton, state::kFocused, true);
    // One notice raises two signals: value-changed and a property change of accessible-value.
    bridge->ValueChanged(kSlider);
    bridge->CaretMoved(kField, 1);
    bridge->Window(kFrame, WindowEvent::Activate);
    // A new child is announced with its object; an object nobody saw is not.
    toolkit.nodes[9].info = {kFrame, 5, Role::Label, "new", "", state::kVisible, false, false, {}};
    toolkit.nodes[kFrame].children.push_back(9);
    bridge->ChildAdded(kFrame, 5, 9);
    bridge->ChildAdded(9, 0, 10);  // unknown to the toolkit
    AtkObject* gone = Of(kButton);
    // Keeps the button's object alive after the module lets go of it, for the checks at the end.
    g_object_ref(gone);
    // The node goes before the notice, so the module can no longer ask about it. By the time of
    // the defunct signal the object has no name, which is why "?" is expected there.
    toolkit.nodes.erase(kButton);
    bridge->ChildRemoved(kFrame, 0, kButton);
    bridge->Forget(kButton);
    // The listeners must go before g_heard is cleared, since Hear writes through it. The name
    // change that follows would add a second "renamed" property line if one were still installed.
    for (guint id : listeners) atk_remove_global_event_listener(id);
    bridge->NameChanged(kLabel);
    g_heard = nullptr;

    const std::vector<std::string> expected = {
        "property-change renamed:accessible-name",
        "text-remove renamed",
        "text-insert renamed",
        "state-change OK:focused",
        "value-changed Share",
        "property-change Share:accessible-value",
        "text-caret-moved PIN",
        "activate Main",
        "children-changed Main:add",
        "children-changed Main:remove",
        "state-change ?:defunct",
    };
    EXPECT_EQ(heard, expected);
    // The removed object lives on for whoever holds it, answering as defunct.
    AtkStateSet* set = atk_object_ref_state_set(gone);
    // Holding a reference keeps only the object; its node is gone from the table, and the state
    // set has to say so.
    EXPECT_TRUE(atk_state_set_contains_state(set, ATK_STATE_DEFUNCT));
    g_object_unref(set);
    g_object_unref(gone);
}

}  // namespace
