// The bridge module: ATK objects for the toolkit's tree, ATK's utility class (the root,
// the toolkit's name, the global event listeners the ATK bridge installs), and the ATK
// bridge itself, which puts all of it on the accessibility bus.

#include <atk-bridge.h>
#include <atk/atk.h>

#include <map>
#include <memory>
#include <string>

#include "ui/accessibility/atk/AtkObjects.h"
#include "ui/accessibility/atk/GlibPump.h"

namespace ui::accessibility::atk {
namespace {

// --- the utility class ----------------------------------------------------------------

struct Listener {
    guint signal;
    gulong hook;
};
std::map<guint, Listener> g_listeners;
guint g_nextListener = 1;

AtkObject* GetRoot() { return Table() ? Table()->Object(Table()->GetToolkit()->Application()) : nullptr; }
const gchar* GetToolkitName() { return "Tessaly"; }
const gchar* GetToolkitVersion() { return "1.0"; }

// "Toolkit:Type:signal[:detail]", as the ATK bridge names what it listens to
// ("Gtk:AtkObject:state-change", "Atk:AtkWindow:create"): an emission hook on that signal.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* eventType) {
    gchar** parts = g_strsplit(eventType, ":", 4);
    guint id = 0;
    if (parts[0] && parts[1] && parts[2]) {
        const GType type = g_type_from_name(parts[1]);
        const guint signal = type ? g_signal_lookup(parts[2], type) : 0;
        if (signal) {
            const GQuark detail = parts[3] ? g_quark_from_string(parts[3]) : 0;
            id = g_nextListener++;
            g_listeners[id] = {signal, g_signal_add_emission_hook(signal, detail, listener, nullptr, nullptr)};
        }
    }
    g_strfreev(parts);
    return id;
}

void RemoveGlobalEventListener(guint id) {
    auto it = g_listeners.find(id);
    if (it == g_listeners.end()) return;
    g_signal_remove_emission_hook(it->second.signal, it->second.hook);
    g_listeners.erase(it);
}

// Key snooping is not offered: readers take keys from the window system.
guint AddKeyEventListener(AtkKeySnoopFunc, gpointer) { return 0; }
void RemoveKeyEventListener(guint) {}

void InstallUtility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto* util = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = GetRoot;
    util->get_toolkit_name = GetToolkitName;
    util->get_toolkit_version = GetToolkitVersion;
    util->add_global_event_listener = AddGlobalEventListener;
    util->remove_global_event_listener = RemoveGlobalEventListener;
    util->add_key_event_listener = AddKeyEventListener;
    util->remove_key_event_listener = RemoveKeyEventListener;
    // Signals of classes and interfaces exist once their types are set up; listeners are
    // looked up by name before any object of ours has used them.
    g_type_class_unref(g_type_class_ref(ATK_TYPE_OBJECT));
    for (GType iface : {ATK_TYPE_COMPONENT, ATK_TYPE_ACTION, ATK_TYPE_TEXT, ATK_TYPE_EDITABLE_TEXT, ATK_TYPE_VALUE,
                        ATK_TYPE_WINDOW, ATK_TYPE_SELECTION, ATK_TYPE_HYPERTEXT, ATK_TYPE_TABLE, ATK_TYPE_DOCUMENT}) {
        g_type_default_interface_unref(g_type_default_interface_ref(iface));
    }
}

// --- the bridge ------------------------------------------------------------------------

class ModuleBridge final : public Bridge {
public:
    ModuleBridge(Toolkit* toolkit, bool connect) : m_table(toolkit) {
        SetTable(&m_table);
        if (!connect) return;
        m_pump = std::make_unique<GlibPump>([toolkit] { toolkit->RequestDispatch(); });
        m_connected = m_pump->Running() && atk_bridge_adaptor_init(nullptr, nullptr) == 0;
    }

    ~ModuleBridge() override {
        if (m_connected) atk_bridge_adaptor_cleanup();
        m_pump.reset();
        SetTable(nullptr);
    }

    bool Usable(bool connect) const { return !connect || m_connected; }

    void ChildAdded(NodeId parent, int index, NodeId child) override {
        AtkObject* p = m_table.Existing(parent);
        AtkObject* c = p ? m_table.Object(child) : nullptr;
        if (!c) return;  // a parent never handed out has no list of children to update
        g_signal_emit_by_name(p, "children-changed::add", index, c);
        Kick();
    }

    void ChildRemoved(NodeId parent, int index, NodeId child) override {
        AtkObject* p = m_table.Existing(parent);
        AtkObject* c = m_table.Existing(child);
        if (!p || !c) return;
        g_signal_emit_by_name(p, "children-changed::remove", index, c);
        Kick();
    }

    void Forget(NodeId id) override {
        m_table.Forget(id);
        Kick();
    }

    void StateChanged(NodeId id, uint32_t s, bool on) override {
        AtkObject* object = m_table.Existing(id);
        if (!object && !(s == state::kFocused && on)) return;
        // A reader learns of the focus from here, even on an object it has not seen yet.
        if (!object) object = m_table.Object(id);
        if (object) atk_object_notify_state_change(object, AtkState(s), on);
        Kick();
    }

    void NameChanged(NodeId id) override { Notify(id, "accessible-name"); }
    void DescriptionChanged(NodeId id) override { Notify(id, "accessible-description"); }

    void TextRemoved(NodeId id, int position, const std::string& text) override {
        TextSignal(id, "text-remove", position, text);
    }
    void TextInserted(NodeId id, int position, const std::string& text) override {
        TextSignal(id, "text-insert", position, text);
    }

    void CaretMoved(NodeId id, int offset) override {
        AtkObject* object = m_table.Existing(id);
        if (!object || !ATK_IS_TEXT(object)) return;
        g_signal_emit_by_name(object, "text-caret-moved", offset);
        Kick();
    }

    void ValueChanged(NodeId id) override {
        AtkObject* object = m_table.Existing(id);
        if (!object || !ATK_IS_VALUE(object)) return;
        ValueInfo value;
        m_table.GetToolkit()->GetValue(id, &value);
        g_signal_emit_by_name(object, "value-changed", value.current, static_cast<const gchar*>(nullptr));
        Notify(id, "accessible-value");
    }

    void Window(NodeId id, WindowEvent event) override {
        static const char* const kSignals[] = {"create", "destroy", "activate", "deactivate"};
        // Readers meet a new window through its creation; the others need one they know.
        AtkObject* object = event == WindowEvent::Create ? m_table.Object(id) : m_table.Existing(id);
        if (!object || !ATK_IS_WINDOW(object)) return;
        g_signal_emit_by_name(object, kSignals[static_cast<int>(event)]);
        Kick();
    }

    void Dispatch() override {
        if (m_pump) m_pump->Dispatch();
    }

private:
    void Kick() {
        if (m_pump) m_pump->Kick();
    }

    void Notify(NodeId id, const char* property) {
        if (AtkObject* object = m_table.Existing(id)) {
            g_object_notify(G_OBJECT(object), property);
            Kick();
        }
    }

    void TextSignal(NodeId id, const char* signal, int position, const std::string& text) {
        AtkObject* object = m_table.Existing(id);
        if (!object || !ATK_IS_TEXT(object)) return;
        const gint length = static_cast<gint>(g_utf8_strlen(text.c_str(), -1));
        g_signal_emit_by_name(object, signal, position, length, text.c_str());
        Kick();
    }

    ObjectTable m_table;
    std::unique_ptr<GlibPump> m_pump;
    bool m_connected = false;
};

}  // namespace
}  // namespace ui::accessibility::atk

extern "C" __attribute__((visibility("default"))) ui::accessibility::Bridge* TessalyCreateAccessibilityBridge(
    ui::accessibility::Toolkit* toolkit, int version, bool connect) {
    using namespace ui::accessibility;
    static_assert(std::is_same_v<decltype(&TessalyCreateAccessibilityBridge), BridgeFactory>);
    if (version != kBridgeVersion || !toolkit || atk::Table()) return nullptr;
    atk::InstallUtility();
    auto bridge = std::make_unique<atk::ModuleBridge>(toolkit, connect);
    return bridge->Usable(connect) ? bridge.release() : nullptr;
}
