// The ATK interfaces of our objects, each a thin translation to the toolkit's answers.

#include <algorithm>
#include <string>

#include "ui/accessibility/atk/AtkObjects.h"

namespace ui::accessibility::atk {
namespace {

// The id is written in each case, even when null is returned, so callers need test only the
// pointer. Null means the object has no node, as after ObjectTable::Forget, or no table is set.
Toolkit* ToolkitOf(gpointer object, NodeId* id) {
    *id = IdOf(object);
    return *id && Table() ? Table()->GetToolkit() : nullptr;
}

// --- component --------------------------------------------------------------------------

ScreenRect WindowOrigin(Toolkit* toolkit, NodeId id) {
    // The climb starts at the node itself, so a frame or dialog is its own window. It ends without
    // a result at a parent of 0 or at a node the toolkit cannot describe.
    NodeInfo info;
    for (NodeId at = id; at && toolkit->Describe(at, &info); at = info.parent) {
        if (info.role == Role::Frame || info.role == Role::Dialog) return toolkit->Extents(at);
    }
    return {};
}

// Takes screen extents and subtracts the origin of the requested system; width and height stay as
// they are. With a parent at (100, 50) and a control at (130, 70), ATK_XY_PARENT gives (30, 20).
ScreenRect ExtentsIn(Toolkit* toolkit, NodeId id, AtkCoordType coords) {
    ScreenRect rc = toolkit->Extents(id);
    ScreenRect origin;
    if (coords == ATK_XY_WINDOW) {
        origin = WindowOrigin(toolkit, id);
    } else if (coords == ATK_XY_PARENT) {
        NodeInfo info;
        if (toolkit->Describe(id, &info) && info.parent) origin = toolkit->Extents(info.parent);
    }
    rc.x -= origin.x;
    rc.y -= origin.y;
    return rc;
}

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(component, &id);
    const ScreenRect rc = toolkit ? ExtentsIn(toolkit, id, coords) : ScreenRect{};
    if (x) *x = rc.x;
    if (y) *y = rc.y;
    if (width) *width = rc.width;
    if (height) *height = rc.height;
}

// The deepest showing object under the point, searched front to back.
NodeId DeepestAt(Toolkit* toolkit, NodeId id, int x, int y) {
    const std::vector<NodeId> children = toolkit->Children(id);
    // Later children count as lying in front, so the walk runs from the end and the first hit
    // wins. Siblings behind it are not tried, even if nothing deeper matches.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        NodeInfo info;
        const ScreenRect rc = toolkit->Extents(*it);
        if (!toolkit->Describe(*it, &info) || !(info.states & state::kShowing)) continue;
        // Right and bottom edges are exclusive: a child at x 10 with width 20 takes 10 to 29, so a
        // point at 30 can go to its neighbour.
        if (x >= rc.x && y >= rc.y && x < rc.x + rc.width && y < rc.y + rc.height) return DeepestAt(toolkit, *it, x, y);
    }
    return id;
}

// Returns a new reference that the caller must release, or null when the point lies outside the
// component or on none of its showing children.
AtkObject* RefAccessibleAtPoint(AtkComponent* component, gint x, gint y, AtkCoordType coords) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(component, &id);
    if (!toolkit) return nullptr;
    if (coords != ATK_XY_SCREEN) {
        // Extents and DeepestAt work in screen coordinates, so the point is moved there before the
        // first comparison. In a window at (200, 100), the window point (10, 20) becomes (210,
        // 120).
        const ScreenRect origin = coords == ATK_XY_WINDOW ? WindowOrigin(toolkit, id) : toolkit->Extents(id);
        x += origin.x;
        y += origin.y;
    }
    const ScreenRect own = toolkit->Extents(id);
    if (x < own.x || y < own.y || x >= own.x + own.width || y >= own.y + own.height) return nullptr;
    const NodeId found = DeepestAt(toolkit, id, x, y);
    if (found == id) return nullptr;
    AtkObject* object = Table()->Object(found);
    return object ? static_cast<AtkObject*>(g_object_ref(object)) : nullptr;
}

gboolean GrabFocus(AtkComponent* component) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(component, &id);
    return toolkit && toolkit->GrabFocus(id);
}

// Reads the layer that ObjectTable::Object stored at creation instead of asking the toolkit, so
// the answer outlives the node.
AtkLayer GetLayer(AtkComponent* component) {
    return ATK_OBJECT(component)->layer == ATK_LAYER_WINDOW ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
}

// --- action -----------------------------------------------------------------------------

std::vector<std::string> ActionsOf(gpointer object) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(object, &id);
    NodeInfo info;
    return toolkit && toolkit->Describe(id, &info) ? info.actions : std::vector<std::string>{};
}

gint GetActionCount(AtkAction* action) { return static_cast<gint>(ActionsOf(action).size()); }

gboolean DoAction(AtkAction* action, gint index) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(action, &id);
    return toolkit && toolkit->DoAction(id, index);
}

// Action names live as long as the process: the caller keeps the pointer.
const gchar* GetActionName(AtkAction* action, gint index) {
    const std::vector<std::string> actions = ActionsOf(action);
    if (index < 0 || index >= static_cast<gint>(actions.size())) return nullptr;
    // The vector is a local copy that dies on return, so its c_str() cannot be handed out.
    // Interning yields the same pointer for the same text, so repeated calls add no memory.
    return g_intern_string(actions[index].c_str());
}

const gchar* GetActionDescription(AtkAction*, gint) { return ""; }

// --- text -------------------------------------------------------------------------------

std::string TextOf(gpointer object) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(object, &id);
    return toolkit ? toolkit->Text(id) : std::string();
}

// [start, end) in characters; end -1 is the end.
gchar* Slice(const std::string& text, gint start, gint end) {
    const glong count = g_utf8_strlen(text.c_str(), -1);
    // The end is settled first, because std::clamp needs a lower bound that is not above the upper
    // one. For "hello", (2, -1) gives "llo", while (4, 2) pulls the start back to 2 and gives an
    // empty string.
    if (end < 0 || end > count) end = static_cast<gint>(count);
    start = std::clamp<gint>(start, 0, end);
    // The substring is newly allocated, and whoever called the ATK text function frees it with
    // g_free.
    return g_utf8_substring(text.c_str(), start, end);
}

gchar* GetText(AtkText* text, gint start, gint end) { return Slice(TextOf(text), start, end); }

gint GetCharacterCount(AtkText* text) { return static_cast<gint>(g_utf8_strlen(TextOf(text).c_str(), -1)); }

gint GetCaretOffset(AtkText* text) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(text, &id);
    return toolkit ? toolkit->CaretOffset(id) : 0;
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
    const std::string s = TextOf(text);
    // g_utf8_offset_to_pointer does no bounds check, so the range is tested first. The offset just
    // past the last character, where a caret may stand, also gives 0.
    if (offset < 0 || offset >= g_utf8_strlen(s.c_str(), -1)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

// The unit of text around offset: a character, a word (a run without blanks), or, for
// anything larger, the whole text, which is one line here.
gchar* StringAt(const std::string& s, gint offset, AtkTextGranularity granularity, gint* startOffset, gint* endOffset) {
    const std::u32string chars = [&] {
        std::u32string out;
        for (const gchar* p = s.c_str(); *p; p = g_utf8_next_char(p)) out.push_back(g_utf8_get_char(p));
        return out;
    }();
    const gint count = static_cast<gint>(chars.size());
    offset = std::clamp<gint>(offset, 0, count);
    gint start = 0, end = count;
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        start = offset;
        end = std::min(count, offset + 1);
    } else if (granularity == ATK_TEXT_GRANULARITY_WORD) {
        auto blank = [&](gint i) { return g_unichar_isspace(chars[i]); };
        // Blanks after a word belong to it. In "one two", offsets 0 to 3 all yield [0, 4), and
        // offset 4 yields [4, 7), so a reader that continues from the returned end lands on the
        // next word.
        start = offset;
        while (start > 0 && !blank(start - 1)) --start;
        end = offset;
        while (end < count && !blank(end)) ++end;
        while (end < count && blank(end)) ++end;
    }
    *startOffset = start;
    *endOffset = end;
    return Slice(s, start, end);
}

gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    return StringAt(TextOf(text), offset, granularity, start, end);
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    // Maps the older boundary call onto the code behind GetStringAtOffset. Word start and word end
    // are treated alike; sentence and line boundaries both become the line granularity, for which
    // StringAt returns the whole text.
    const AtkTextGranularity granularity =
        boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR
        : boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END
            ? ATK_TEXT_GRANULARITY_WORD
            : ATK_TEXT_GRANULARITY_LINE;
    return StringAt(TextOf(text), offset, granularity, start, end);
}

gint GetSelectionCount(AtkText* text) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(text, &id);
    gint start = 0, end = 0;
    return toolkit && toolkit->Selection(id, &start, &end) ? 1 : 0;
}

gchar* GetSelection(AtkText* text, gint index, gint* start, gint* end) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(text, &id);
    *start = *end = 0;
    // The bounds are already zeroed here, so a caller turned away for a missing node or a wrong
    // index still reads defined offsets.
    if (!toolkit || index != 0 || !toolkit->Selection(id, start, end)) return nullptr;
    return Slice(toolkit->Text(id), *start, *end);
}

gboolean SetSelection(AtkText* text, gint index, gint start, gint end) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(text, &id);
    return toolkit && index == 0 && toolkit->SetSelection(id, start, end);
}

gboolean AddSelection(AtkText* text, gint start, gint end) { return SetSelection(text, 0, start, end); }

gboolean RemoveSelection(AtkText* text, gint index) {
    // Removing means collapsing to an empty range at the caret: with the caret at 5, SetSelection
    // gets (5, 5). An index other than 0 is refused there.
    const gint caret = GetCaretOffset(text);
    return SetSelection(text, index, caret, caret);
}

gboolean SetCaretOffset(AtkText* text, gint offset) { return SetSelection(text, 0, offset, offset); }

// --- editable text ----------------------------------------------------------------------

void InsertText(AtkEditableText* text, const gchar* string, gint length, gint* position) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(text, &id);
    if (!toolkit || !string || !position) return;
    // The length counts bytes while the position counts characters. A negative length means the
    // string runs to its terminator.
    const std::string inserted = length < 0 ? std::string(string) : std::string(string, static_cast<size_t>(length));
    // The position is both input and output: it moves to the caret after a successful insertion
    // and keeps its value after a refused one.
    if (toolkit->InsertText(id, *position, inserted)) *position = toolkit->CaretOffset(id);
}

void DeleteText(AtkEditableText* text, gint start, gint end) {
    NodeId id;
    if (Toolkit* toolkit = ToolkitOf(text, &id))
        toolkit->DeleteText(id, start, end < 0 ? GetCharacterCount(ATK_TEXT(text)) : end);
}

void SetTextContents(AtkEditableText* text, const gchar* string) {
    NodeId id;
    if (Toolkit* toolkit = ToolkitOf(text, &id)) toolkit->SetTextContents(id, string ? string : "");
}

// --- value ------------------------------------------------------------------------------

ValueInfo ValueOf(gpointer object) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(object, &id);
    ValueInfo value;
    if (toolkit) toolkit->GetValue(id, &value);
    return value;
}

void SetDouble(GValue* value, double d) {
    // g_value_init demands a zeroed GValue, but a caller may pass one that already holds
    // something, so that is released first.
    if (G_IS_VALUE(value)) g_value_unset(value);
    g_value_init(value, G_TYPE_DOUBLE);
    g_value_set_double(value, d);
}

void GetCurrentValue(AtkValue* v, GValue* value) { SetDouble(value, ValueOf(v).current); }
void GetMinimumValue(AtkValue* v, GValue* value) { SetDouble(value, ValueOf(v).minimum); }
void GetMaximumValue(AtkValue* v, GValue* value) { SetDouble(value, ValueOf(v).maximum); }
void GetMinimumIncrement(AtkValue* v, GValue* value) { SetDouble(value, ValueOf(v).step); }

gboolean SetValueTo(gpointer object, double to) {
    NodeId id;
    Toolkit* toolkit = ToolkitOf(object, &id);
    return toolkit && toolkit->SetValue(id, to);
}

gboolean SetCurrentValue(AtkValue* v, const GValue* value) {
    // Accepts whatever GLib can convert to a double, so an int of 40 arrives as 40.0. G_IS_VALUE
    // comes first because it also turns away null, from which G_VALUE_TYPE could not read a type.
    if (!G_IS_VALUE(value) || !g_value_type_transformable(G_VALUE_TYPE(value), G_TYPE_DOUBLE)) return FALSE;
    GValue d = G_VALUE_INIT;
    g_value_init(&d, G_TYPE_DOUBLE);
    g_value_transform(value, &d);
    return SetValueTo(v, g_value_get_double(&d));
}

void GetValueAndText(AtkValue* v, gdouble* value, gchar** text) {
    const ValueInfo info = ValueOf(v);
    if (value) *value = info.current;
    if (text) *text = nullptr;
}

AtkRange* GetRange(AtkValue* v) {
    const ValueInfo info = ValueOf(v);
    return atk_range_new(info.minimum, info.maximum, nullptr);
}

gdouble GetIncrement(AtkValue* v) { return ValueOf(v).step; }

void SetValue(AtkValue* v, gdouble value) { SetValueTo(v, value); }

}  // namespace

// GObject runs this while setting up a class that has the interface. BaseType adds it, so all our
// objects carry these functions; slots not assigned keep ATK's defaults.
void InitComponent(gpointer data, gpointer) {
    auto* iface = static_cast<AtkComponentIface*>(data);
    iface->get_extents = GetExtents;
    iface->ref_accessible_at_point = RefAccessibleAtPoint;
    iface->grab_focus = GrabFocus;
    iface->get_layer = GetLayer;
}

void InitAction(gpointer data, gpointer) {
    auto* iface = static_cast<AtkActionIface*>(data);
    iface->do_action = DoAction;
    iface->get_n_actions = GetActionCount;
    iface->get_name = GetActionName;
    iface->get_localized_name = GetActionName;
    iface->get_description = GetActionDescription;
}

void InitText(gpointer data, gpointer) {
    auto* iface = static_cast<AtkTextIface*>(data);
    iface->get_text = GetText;
    iface->get_character_count = GetCharacterCount;
    iface->get_caret_offset = GetCaretOffset;
    iface->get_character_at_offset = GetCharacterAtOffset;
    iface->get_text_at_offset = GetTextAtOffset;
    iface->get_string_at_offset = GetStringAtOffset;
    iface->get_n_selections = GetSelectionCount;
    iface->get_selection = GetSelection;
    iface->add_selection = AddSelection;
    iface->remove_selection = RemoveSelection;
    iface->set_selection = SetSelection;
    iface->set_caret_offset = SetCaretOffset;
}

// InterfacesOf grants this interface by role, not by the editable state, so whether an edit is
// accepted is left to the toolkit.
void InitEditableText(gpointer data, gpointer) {
    auto* iface = static_cast<AtkEditableTextIface*>(data);
    iface->insert_text = InsertText;
    iface->delete_text = DeleteText;
    iface->set_text_contents = SetTextContents;
}

void InitValue(gpointer data, gpointer) {
    auto* iface = static_cast<AtkValueIface*>(data);
    // The GValue slots and the double-based ones below both go through ValueOf and SetValueTo, so
    // callers of either kind see the same numbers.
    iface->get_current_value = GetCurrentValue;
    iface->get_minimum_value = GetMinimumValue;
    iface->get_maximum_value = GetMaximumValue;
    iface->get_minimum_increment = GetMinimumIncrement;
    iface->set_current_value = SetCurrentValue;
    iface->get_value_and_text = GetValueAndText;
    iface->get_range = GetRange;
    iface->get_increment = GetIncrement;
    iface->set_value = SetValue;
}

}  // namespace ui::accessibility::atk
