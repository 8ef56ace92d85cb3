#pragma once
// The other end of the automation socket (ui/AUTOMATION.md), for tests and the scenario
// runner: one request at a time, each answered before the next goes out.

#include <chrono>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace ui {

// Which window a request means; the default one is the window with the keyboard focus.
struct AutomationWindow {
    uint64_t handle = 0;
    std::string className;

    static AutomationWindow Focused() { return {}; }
    static AutomationWindow Handle(uint64_t handle) { return {handle, {}}; }
    static AutomationWindow Class(std::string className) { return {0, std::move(className)}; }
};

struct AutomationReply {
    bool ok = false;
    std::string error;    // the server's, or what went wrong on the way
    nlohmann::json body;  // the whole response
    explicit operator bool() const { return ok; }
};

class AutomationClient {
public:
    AutomationClient() = default;
    ~AutomationClient();
    AutomationClient(const AutomationClient&) = delete;
    AutomationClient& operator=(const AutomationClient&) = delete;

    // Retries until timeout while the process has not opened its socket yet.
    bool Connect(const std::string& path, std::chrono::milliseconds timeout);
    void Disconnect();
    bool IsConnected() const { return m_fd >= 0; }
    // How long a reply may take; the connection is dropped when one takes longer.
    void SetReplyTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Sends the request under a fresh id and waits for its response.
    AutomationReply Call(nlohmann::json request);

    AutomationReply Windows();
    AutomationReply Tree(const AutomationWindow& window = {});
    AutomationReply Click(const std::string& control, const AutomationWindow& window = {}, int nth = 0);
    // action is "down", "move" or "up", at window coordinates.
    AutomationReply Mouse(const std::string& action, int x, int y, const AutomationWindow& window = {});
    // Turns the wheel at window coordinates; positive notches turn it away from the user
    // (the content moves down, showing what lies above).
    AutomationReply Wheel(int x, int y, int notches, const AutomationWindow& window = {});
    AutomationReply Type(const std::string& text, const AutomationWindow& window = {});
    // A key with modifiers, such as "enter" or "ctrl+a".
    AutomationReply Key(const std::string& key, const AutomationWindow& window = {});
    AutomationReply Paste(const std::string& text, const AutomationWindow& window = {});
    AutomationReply Close(const AutomationWindow& window = {});
    // The PNG bytes of the window's current frame into *png.
    AutomationReply Frame(std::string* png, const AutomationWindow& window = {});
    AutomationReply SaveFrame(const std::string& path, const AutomationWindow& window = {});

    // One raw line each way, for exchanges the helpers cannot express.
    bool SendLine(const std::string& line);
    bool ReadLine(std::string* line);

    // The nth control of that name (depth-first, root included) in a "tree" response or
    // any node of it; null when there is none.
    static const nlohmann::json* FindControl(const nlohmann::json& tree, const std::string& name, int nth = 0);

private:
    AutomationReply Lost(const std::string& what);

    int m_fd = -1;
    std::string m_pending;  // bytes read past the last line
    uint64_t m_nextId = 1;
    std::chrono::milliseconds m_timeout{10000};
};

}  // namespace ui
