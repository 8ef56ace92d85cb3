/*
 * Gives toolkit nodes their ATK objects and answers ATK's basic questions about them by asking the
 * toolkit anew at each call. ObjectTable makes an object on first request, choosing a GType whose
 * interfaces suit the node, and hands out that same object until the node is forgotten. An object
 * knows its node only by id; once the id is zeroed, lookups fail and the object reports itself
 * defunct, however long a reader keeps its reference. The callbacks reach the toolkit through one
 * shared table pointer, which must be set before objects are used and cleared before the table
 * dies.
 */
#include "ui/accessibility/atk/AtkObjects.h"

#include <map>
#include <string>

namespace ui::accessibility::atk {
namespace {

// The AtkObject must stay the first member, since GObject treats a pointer to the instance as a
// pointer to its parent type. The strings are pointers because GObject allocates raw memory and
// runs no C++ constructors.
struct Accessible {
    AtkObject parent;
    NodeId id;
    // Kept so the strings ATK hands out stay valid while the object lives.
    std::string* name;
    std::string* description;
};

struct AccessibleClass {
    AtkObjectClass parent;
};

// Not owned: it is null while no bridge exists, so callbacks test it before use.
ObjectTable* g_table = nullptr;

// Bits that combine into the key and name of a type in TypeFor: text plus editable text is 2 | 4 =
// 6, hence "TessalyAccessible6".
enum Interface : unsigned {
    kAction = 1,
    kText = 2,
    kEditableText = 4,
    kValue = 8,
    kWindow = 16,
};

Accessible* Cast(gpointer object) { return reinterpret_cast<Accessible*>(object); }

bool Describe(AtkObject* object, NodeInfo* info) {
    const NodeId id = IdOf(object);
    return id && g_table && g_table->GetToolkit()->Describe(id, info);
}

// The returned pointer belongs to the object and holds until the next GetName on it, which
// overwrites the string.
const gchar* GetName(AtkObject* object) {
    NodeInfo info;
    if (!Describe(object, &info)) return nullptr;
    *Cast(object)->name = info.name;
    return Cast(object)->name->c_str();
}

const gchar* GetDescription(AtkObject* object) {
    NodeInfo info;
    if (!Describe(object, &info)) return nullptr;
    *Cast(object)->description = info.description;
    return Cast(object)->description->c_str();
}

// The parent is returned without a new reference, unlike in RefChild, where the caller receives
// one to release. Describe runs first and so vouches for g_table.
AtkObject* GetParent(AtkObject* object) {
    NodeInfo info;
    return Describe(object, &info) && info.parent ? g_table->Object(info.parent) : nullptr;
}

gint GetChildCount(AtkObject* object) {
    const NodeId id = IdOf(object);
    return id && g_table ? static_cast<gint>(g_table->GetToolkit()->Children(id).size()) : 0;
}

AtkObject* RefChild(AtkObject* object, gint index) {
    const NodeId id = IdOf(object);
    if (!id || !g_table || index < 0) return nullptr;
    const std::vector<NodeId> children = g_table->GetToolkit()->Children(id);
    if (index >= static_cast<gint>(children.size())) return nullptr;
    AtkObject* child = g_table->Object(children[index]);
    return child ? static_cast<AtkObject*>(g_object_ref(child)) : nullptr;
}

gint GetIndexInParent(AtkObject* object) {
    NodeInfo info;
    return Describe(object, &info) ? info.indexInParent : -1;
}

// Without a default label, a compiler that checks switches can point out a role added to the enum
// but not here.
AtkRole RoleOf(Role role) {
    switch (role) {
        case Role::Application: return ATK_ROLE_APPLICATION;
        case Role::Frame: return ATK_ROLE_FRAME;
        case Role::Dialog: return ATK_ROLE_DIALOG;
        case Role::PushButton: return ATK_ROLE_PUSH_BUTTON;
        case Role::Link: return ATK_ROLE_LINK;
        case Role::Label: return ATK_ROLE_LABEL;
        case Role::Text: return ATK_ROLE_TEXT;
        case Role::PasswordText: return ATK_ROLE_PASSWORD_TEXT;
        case Role::Slider: return ATK_ROLE_SLIDER;
        case Role::ProgressBar: return ATK_ROLE_PROGRESS_BAR;
        case Role::List: return ATK_ROLE_LIST;
        case Role::ListItem: return ATK_ROLE_LIST_ITEM;
    }
    return ATK_ROLE_UNKNOWN;
}

AtkRole GetRole(AtkObject* object) {
    NodeInfo info;
    return Describe(object, &info) ? RoleOf(info.role) : ATK_ROLE_INVALID;
}

AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    NodeInfo info;
    if (!Describe(object, &info)) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    // Each set bit is translated by itself: states of binary 101 lead to AtkState(1) and
    // AtkState(4). A bit at or above kCount would not be reported.
    for (int bit = 0; bit < state::kCount; ++bit) {
        if (info.states & (1u << bit)) atk_state_set_add_state(set, AtkState(1u << bit));
    }
    return set;
}

AtkAttributeSet* GetAttributes(AtkObject*) {
    // The caller frees the list, its entries and both strings with g_free, so all must come from
    // GLib's allocator.
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup("toolkit");
    attribute->value = g_strdup("Tessaly");
    return g_slist_append(nullptr, attribute);
}

void InstanceInit(GTypeInstance* instance, gpointer) {
    // Runs for derived types too, as GObject calls the initialisers of parent types. The id stays
    // 0 until ObjectTable::Object assigns it, so queries during construction find no node.
    Cast(instance)->id = 0;
    Cast(instance)->name = new std::string;
    Cast(instance)->description = new std::string;
}

GObjectClass* g_parentClass = nullptr;

void Finalize(GObject* object) {
    delete Cast(object)->name;
    delete Cast(object)->description;
    g_parentClass->finalize(object);
}

void ClassInit(gpointer klass, gpointer) {
    // Runs for the base type alone; types from TypeFor inherit the filled slots. The saved class
    // is therefore ATK's own, and Finalize can chain to it without calling itself.
    g_parentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = GetName;
    atk->get_description = GetDescription;
    atk->get_parent = GetParent;
    atk->get_n_children = GetChildCount;
    atk->ref_child = RefChild;
    atk->get_index_in_parent = GetIndexInParent;
    atk->get_role = GetRole;
    atk->ref_state_set = RefStateSet;
    atk->get_attributes = GetAttributes;
}

GType BaseType() {
    static const GType type = [] {
        static const GTypeInfo info = {sizeof(AccessibleClass), nullptr, nullptr,      ClassInit, nullptr, nullptr,
                                       sizeof(Accessible),      0,       InstanceInit, nullptr};
        const GType t = g_type_register_static(ATK_TYPE_OBJECT, "TessalyAccessible", &info, GTypeFlags(0));
        static const GInterfaceInfo component = {InitComponent, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        return t;
    }();
    return type;
}

// AtkWindow consists of signals and has no functions to fill in.
void InitWindow(gpointer, gpointer) {}

// A type of the base with those interfaces added, registered on first use.
GType TypeFor(unsigned interfaces) {
    static std::map<unsigned, GType> types;
    if (auto it = types.find(interfaces); it != types.end()) return it->second;
    static const GTypeInfo info = {sizeof(AccessibleClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                                   sizeof(Accessible),      0,       nullptr, nullptr};
    const std::string name = "TessalyAccessible" + std::to_string(interfaces);
    // The sizes match the base type, as nothing is added to the instance. All interfaces are
    // attached before the type is returned, and so before its first object exists.
    const GType type = g_type_register_static(BaseType(), name.c_str(), &info, GTypeFlags(0));
    auto add = [type](GType iface, GInterfaceInitFunc init) {
        const GInterfaceInfo i = {init, nullptr, nullptr};
        g_type_add_interface_static(type, iface, &i);
    };
    if (interfaces & kAction) add(ATK_TYPE_ACTION, InitAction);
    if (interfaces & kText) add(ATK_TYPE_TEXT, InitText);
    if (interfaces & kEditableText) add(ATK_TYPE_EDITABLE_TEXT, InitEditableText);
    if (interfaces & kValue) add(ATK_TYPE_VALUE, InitValue);
    if (interfaces & kWindow) add(ATK_TYPE_WINDOW, InitWindow);
    types[interfaces] = type;
    return type;
}

// Evaluated once, when the object is made: a node that gains actions or a value later keeps the
// interfaces it started with.
unsigned InterfacesOf(const NodeInfo& info) {
    unsigned interfaces = 0;
    if (!info.actions.empty()) interfaces |= kAction;
    if (info.hasText) interfaces |= kText;
    if (info.role == Role::Text || info.role == Role::PasswordText) interfaces |= kEditableText;
    if (info.hasValue) interfaces |= kValue;
    if (info.role == Role::Frame || info.role == Role::Dialog) interfaces |= kWindow;
    return interfaces;
}

}  // namespace

ObjectTable* Table() { return g_table; }
void SetTable(ObjectTable* table) { g_table = table; }

// Null and objects of foreign types give 0, the id that stands for no node; the type check must
// come before the cast.
NodeId IdOf(gconstpointer object) {
    return object && G_TYPE_CHECK_INSTANCE_TYPE(object, BaseType()) ? reinterpret_cast<const Accessible*>(object)->id
                                                                    : 0;
}

// Expects exactly one bit; a combined mask matches no case and gives ATK_STATE_INVALID.
AtkStateType AtkState(uint32_t s) {
    switch (s) {
        case state::kShowing: return ATK_STATE_SHOWING;
        case state::kVisible: return ATK_STATE_VISIBLE;
        case state::kEnabled: return ATK_STATE_ENABLED;
        case state::kSensitive: return ATK_STATE_SENSITIVE;
        case state::kFocusable: return ATK_STATE_FOCUSABLE;
        case state::kFocused: return ATK_STATE_FOCUSED;
        case state::kSelectable: return ATK_STATE_SELECTABLE;
        case state::kSelected: return ATK_STATE_SELECTED;
        case state::kEditable: return ATK_STATE_EDITABLE;
        case state::kSingleLine: return ATK_STATE_SINGLE_LINE;
        case state::kMultiLine: return ATK_STATE_MULTI_LINE;
        case state::kActive: return ATK_STATE_ACTIVE;
        case state::kModal: return ATK_STATE_MODAL;
        case state::kReadOnly: return ATK_STATE_READ_ONLY;
        case state::kIconified: return ATK_STATE_ICONIFIED;
        default: return ATK_STATE_INVALID;
    }
}

ObjectTable::~ObjectTable() {
    for (auto& [id, object] : m_objects) {
        // Readers may still hold references, so the object is cut off from its node before the
        // table lets go of its own.
        Cast(object)->id = 0;
        g_object_unref(object);
    }
}

AtkObject* ObjectTable::Object(NodeId id) {
    if (AtkObject* object = Existing(id)) return object;
    NodeInfo info;
    // A failed lookup is not stored, so a later request for the same id can still succeed.
    if (!id || !m_toolkit->Describe(id, &info)) return nullptr;
    auto* object = ATK_OBJECT(g_object_new(TypeFor(InterfacesOf(info)), nullptr));
    Cast(object)->id = id;
    // Readers take the layer and role ATK keeps in the object itself at times.
    object->role = RoleOf(info.role);
    object->layer = info.role == Role::Frame || info.role == Role::Dialog ? ATK_LAYER_WINDOW : ATK_LAYER_WIDGET;
    // The table keeps the reference from g_object_new; callers get a borrowed pointer and add
    // their own if they keep it.
    m_objects[id] = object;
    return object;
}

AtkObject* ObjectTable::Existing(NodeId id) const {
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second;
}

void ObjectTable::Forget(NodeId id) {
    auto it = m_objects.find(id);
    if (it == m_objects.end()) return;
    AtkObject* object = it->second;
    // The order matters: handlers of the defunct signal must find neither a table entry nor a node
    // id, yet the object has to live through the signal, so the reference is dropped last.
    m_objects.erase(it);
    Cast(object)->id = 0;
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
    g_object_unref(object);
}

}  // namespace ui::accessibility::atk
