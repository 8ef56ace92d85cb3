#pragma once
// Lets tests and support staff see and drive the windows from outside the process: a
// Unix stream socket answering one JSON request per line (see ui/AUTOMATION.md). Requests
// run on the UI thread between messages, so they see a consistent control tree and
// their input takes the same path as a person's.

#include <string>

namespace ui {

// Starts the server when TESSALY_AUTOMATION names a socket path; does nothing when it is
// unset or a server already runs. Call on the UI thread before the first window shows.
// False when no server runs afterwards.
bool StartAutomationFromEnvironment();

class AutomationServer {
public:
    static AutomationServer& Instance();

    // On the UI thread: binds path (owner-only), then answers on a thread of its own.
    // A stale socket left at path by an ended process is replaced; anything else there
    // (a file, a live server) makes it fail with a message in *error.
    bool Start(const std::string& path, std::string* error);
    // On the UI thread: stops answering, drops the connections and removes the socket.
    void Stop();
    bool IsRunning() const;
    std::string Path() const;

private:
    AutomationServer() = default;
    struct State;
    State* m_state = nullptr;
};

}  // namespace ui
