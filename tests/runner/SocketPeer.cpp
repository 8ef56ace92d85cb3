/*
 * Drives a running client through its automation connection, which is opened on the first request
 * rather than on construction. Requests go through Call, which connects when needed and turns a
 * failed reply into false plus an error text. The per-window tree requests in Take are the
 * exception: they use the connection that the listing just before them has established. Actions
 * are sent to a window by its handle, which Take reports in the snapshot.
 */
#include <chrono>

#include "tests/runner/Peer.h"
#include "tests/runner/TreeJson.h"
#include "ui/automation/AutomationClient.h"

namespace scenario {
namespace {

using ui::AutomationReply;
using ui::AutomationWindow;

class SocketPeer : public Peer {
public:
    SocketPeer(std::string path, uint64_t connectMs) : m_path(std::move(path)), m_connectMs(connectMs) {}

    // The old snapshot is cleared only once the window listing has succeeded. If the connection
    // breaks later, the snapshot holds just the windows read up to then, so its content counts
    // only when this returns true.
    bool Take(Snapshot* snapshot, std::string* error) override {
        AutomationReply windows;
        if (!Call([&] { return m_client.Windows(); }, &windows, error)) return false;
        snapshot->windows.clear();
        snapshot->trees.clear();
        for (const auto& w : windows.body.value("windows", nlohmann::json::array())) {
            WindowInfo info = WindowFromJson(w);
            Control root;
            if (info.toolkit && info.visible) {
                // Not sent through Call, so that a refused tree does not fail the whole snapshot.
                // IsConnected then tells a lost connection, which ends the snapshot, from a
                // failure of this one window.
                AutomationReply tree = m_client.Tree(AutomationWindow::Handle(info.handle));
                if (!m_client.IsConnected()) {
                    *error = "the automation connection broke: " + tree.error;
                    return false;
                }
                // A window that closed since the listing is left out.
                if (!tree) continue;
                root = ControlFromJson(tree.body.value("root", nlohmann::json::object()));
            }
            // Both lists grow together, so trees[i] belongs to windows[i]. A hidden or non-toolkit
            // window gets a default Control to keep the indices aligned.
            snapshot->windows.push_back(std::move(info));
            snapshot->trees.push_back(std::move(root));
        }
        return true;
    }

    // nth picks one of several controls that share the name; SameNameIndex works out such an index
    // from a tree.
    bool Click(uint64_t window, const std::string& control, int nth, std::string* error) override {
        AutomationReply r;
        return Call([&] { return m_client.Click(control, AutomationWindow::Handle(window), nth); }, &r, error);
    }

    bool Mouse(uint64_t window, const std::string& action, int x, int y, std::string* error) override {
        AutomationReply r;
        return Call([&] { return m_client.Mouse(action, x, y, AutomationWindow::Handle(window)); }, &r, error);
    }

    bool Wheel(uint64_t window, int x, int y, int notches, std::string* error) override {
        AutomationReply r;
        return Call([&] { return m_client.Wheel(x, y, notches, AutomationWindow::Handle(window)); }, &r, error);
    }

    bool Type(uint64_t window, const std::string& text, std::string* error) override {
        AutomationReply r;
        return Call([&] { return m_client.Type(text, AutomationWindow::Handle(window)); }, &r, error);
    }

    bool Key(uint64_t window, const std::string& key, std::string* error) override {
        AutomationReply r;
        return Call([&] { return m_client.Key(key, AutomationWindow::Handle(window)); }, &r, error);
    }

    bool Paste(uint64_t window, const std::string& text, std::string* error) override {
        AutomationReply r;
        return Call([&] { return m_client.Paste(text, AutomationWindow::Handle(window)); }, &r, error);
    }

    bool SaveFrame(uint64_t window, const std::string& path, std::string* error) override {
        AutomationReply r;
        return Call([&] { return m_client.SaveFrame(path, AutomationWindow::Handle(window)); }, &r, error);
    }

    bool Connected() const override { return m_client.IsConnected(); }

private:
    // The request comes as a callable so that it runs after the connection is up. It runs once: a
    // connection lost during it is reopened by the next Call. *error is written only on failure.
    template <typename F>
    bool Call(F request, AutomationReply* reply, std::string* error) {
        if (!m_client.IsConnected() && !m_client.Connect(m_path, std::chrono::milliseconds(m_connectMs))) {
            *error = "no automation interface at " + m_path;
            return false;
        }
        *reply = request();
        if (!*reply) *error = reply->error;
        return reply->ok;
    }

    ui::AutomationClient m_client;
    std::string m_path;
    uint64_t m_connectMs;
};

}  // namespace

std::unique_ptr<Peer> MakeSocketPeer(const std::string& path, uint64_t connectTimeoutMs) {
    return std::make_unique<SocketPeer>(path, connectTimeoutMs);
}

}  // namespace scenario
