/*
 * Watches the session bus on a thread of its own until a desktop property asks for accessibility,
 * then calls the enabled callback once and leaves the bus. Run connects, subscribes and sends the
 * first query; its loop then delivers replies and signals on that same thread, and a yes from
 * either ends in Fire, which stops the loop. The destructor cancels, stops the loop and joins; the
 * state is freed only after that, because the callbacks hold a bare pointer to it.
 */
#include "ui/accessibility/BusProbe.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace ui::accessibility {
namespace {

constexpr char kLauncherName[] = "org.a11y.Bus";
constexpr char kLauncherPath[] = "/org/a11y/bus";
constexpr char kStatusInterface[] = "org.a11y.Status";

// Whether a property list (a{sv}) says an assistive technology is wanted.
bool AnyEnabled(GVariant* properties) {
    gboolean on = FALSE;
    for (const char* name : {"IsEnabled", "ScreenReaderEnabled"}) {
        gboolean value = FALSE;
        // A missing key, or one that is not a boolean, fails the lookup and counts as off.
        if (g_variant_lookup(properties, name, "b", &value)) on = on || value;
    }
    return on;
}

}  // namespace

struct BusProbe::State {
    std::string address;
    std::function<void()> enabled;
    std::atomic<bool> fired{false};
    // Members are initialised in declaration order, so the context must stay above the loop built
    // on it.
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    std::thread thread;

    ~State() {
        g_object_unref(cancellable);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    void Fire() {
        // The query's reply and a signal can both say yes; the exchange lets only the first
        // through.
        if (fired.exchange(true)) return;
        enabled();
        g_main_loop_quit(loop);
    }

    // Asks without starting the launcher: a desktop without one runs no assistive technology.
    void Query() {
        g_dbus_connection_call(bus, kLauncherName, kLauncherPath, "org.freedesktop.DBus.Properties", "GetAll",
                               g_variant_new("(s)", kStatusInterface), G_VARIANT_TYPE("(a{sv})"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable, &State::OnProperties, this);
    }

    static void OnProperties(GObject* source, GAsyncResult* result, gpointer data) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // An error, such as no launcher on the bus or a cancelled call, is no answer: the loop
        // goes on waiting for signals.
        if (!reply) return;
        GVariant* properties = g_variant_get_child_value(reply, 0);
        if (AnyEnabled(properties)) static_cast<State*>(data)->Fire();
        g_variant_unref(properties);
        g_variant_unref(reply);
    }

    static void OnChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
        // PropertiesChanged carries the interface, the changed properties and the invalidated
        // names; index 1 is the changed ones.
        GVariant* changed = g_variant_get_child_value(parameters, 1);
        if (AnyEnabled(changed)) static_cast<State*>(data)->Fire();
        g_variant_unref(changed);
    }

    // The launcher came (back): what it says now counts.
    static void OnOwner(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data) {
        // The arguments are name, old owner and new owner; an empty new owner means the launcher
        // left. The string is borrowed from parameters and is not freed.
        const gchar* owner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &owner);
        if (owner && *owner) static_cast<State*>(data)->Query();
    }

    void Run() {
        // GIO delivers replies and signals to the context that is the thread's default when a call
        // or subscription is made, so this comes before both.
        g_main_context_push_thread_default(context);
        bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, nullptr);
        if (bus) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            // Both subscriptions precede the query, so a change made while it is under way is
            // still heard.
            const guint changes = g_dbus_connection_signal_subscribe(
                bus, kLauncherName, "org.freedesktop.DBus.Properties", "PropertiesChanged", kLauncherPath,
                kStatusInterface, G_DBUS_SIGNAL_FLAGS_NONE, &State::OnChanged, this, nullptr);
            const guint owners = g_dbus_connection_signal_subscribe(
                bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
                kLauncherName, G_DBUS_SIGNAL_FLAGS_NONE, &State::OnOwner, this, nullptr);
            Query();
            // Running a loop discards an earlier quit, so a cancel that came before is checked
            // here; one that comes after is met by the destructor's idle source.
            if (!g_cancellable_is_cancelled(cancellable) && !fired) g_main_loop_run(loop);
            g_dbus_connection_signal_unsubscribe(bus, owners);
            g_dbus_connection_signal_unsubscribe(bus, changes);
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
            // Callbacks the cancelled calls still owe run here, before this state goes.
            while (g_main_context_iteration(context, FALSE)) {
            }
        }
        g_main_context_pop_thread_default(context);
    }
};

std::string BusProbe::SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    // The per-user bus of systemd desktops; nothing else is tried, never an autolaunch.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string path = std::string(runtime) + "/bus";
        struct stat info;
        // Only an existing socket counts: with /run/user/1000 the result is
        // unix:path=/run/user/1000/bus.
        if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return "unix:path=" + path;
    }
    return {};
}

BusProbe::BusProbe(std::string address, std::function<void()> enabled) : m_state(std::make_unique<State>()) {
    m_state->address = std::move(address);
    m_state->enabled = std::move(enabled);
    // Started last, since Run reads the address at once and Fire needs the callback.
    m_state->thread = std::thread([s = m_state.get()] { s->Run(); });
}

BusProbe::~BusProbe() {
    // Also breaks off a connection attempt still blocking in Run, which no loop quit could reach.
    g_cancellable_cancel(m_state->cancellable);
    // The loop may not run yet, or any more; quitting it from inside its context covers both.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        m_state->loop, nullptr);
    g_source_attach(quit, m_state->context);
    g_source_unref(quit);
    g_main_loop_quit(m_state->loop);
    // Waits for a running callback too, so enabled must not destroy the probe: the thread would be
    // joining itself.
    m_state->thread.join();
}

}  // namespace ui::accessibility
