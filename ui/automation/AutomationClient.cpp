/*
 * Sends JSON requests over a Unix stream socket, one line each, and waits for one line back. The
 * request helpers build an object, Addressed adds the window it is meant for, and Call gives it an
 * id, sends it and checks the answer. Connect must succeed first. When Call cannot send, read or
 * match an answer, Lost closes the connection, and later calls fail until Connect succeeds again;
 * a refusal by the server leaves it open.
 */
#include "ui/automation/AutomationClient.h"

#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>

#include "ui/automation/AutomationSocket.h"

namespace ui {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// A handle wins over a class name. With neither, the request goes out without a window field,
// which stands for the focused window.
json Addressed(json request, const AutomationWindow& window) {
    if (window.handle != 0) {
        request["window"] = window.handle;
    } else if (!window.className.empty()) {
        request["class"] = window.className;
    }
    return request;
}

const json* FindIn(const json& node, const std::string& name, int* remaining) {
    if (!node.is_object()) {
        return nullptr;
    }
    // The counter drops only on a matching name, because && stops before it otherwise. With nth 1,
    // the first match lowers it from 1 to 0 and the second is returned. It is shared through the
    // pointer, so matches in one subtree count for the next.
    if (node.value("name", std::string()) == name && (*remaining)-- == 0) {
        return &node;
    }
    if (auto children = node.find("children"); children != node.end() && children->is_array()) {
        for (const json& child : *children) {
            if (const json* found = FindIn(child, name, remaining)) {
                return found;
            }
        }
    }
    return nullptr;
}

}  // namespace

AutomationClient::~AutomationClient() { Disconnect(); }

bool AutomationClient::Connect(const std::string& path, std::chrono::milliseconds timeout) {
    Disconnect();
    sockaddr_un address;
    if (!automation::SocketAddress(path, &address)) {
        return false;
    }
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            m_fd = fd;
            return true;
        }
        // Each try takes a new socket, as POSIX leaves the state of one whose connect failed
        // unspecified. The deadline is checked after the attempt, so a zero timeout still gets one
        // try.
        close(fd);
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void AutomationClient::Disconnect() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    // Leftover bytes belong to the old connection and would be read as the first answer on the
    // next one.
    m_pending.clear();
}

// The newline ends the message, so line must not hold one itself. The answer to a raw line has to
// be read before the next Call, which would otherwise take it for its own.
bool AutomationClient::SendLine(const std::string& line) {
    if (m_fd < 0) {
        return false;
    }
    return automation::SendAll(m_fd, line + "\n");
}

// The deadline covers the whole line, however many pieces it arrives in. Buffered text is searched
// first, so a line already received is returned without touching the socket.
bool AutomationClient::ReadLine(std::string* line) {
    const auto deadline = Clock::now() + m_timeout;
    for (;;) {
        if (const size_t end = m_pending.find('\n'); end != std::string::npos) {
            *line = m_pending.substr(0, end);
            // Bytes after the newline stay for the next call: from "a\nbc", this one returns "a"
            // and leaves "bc".
            m_pending.erase(0, end + 1);
            return true;
        }
        // Worked out again on each turn, so interrupted waits and partial reads do not extend the
        // deadline. Less than a millisecond rounds down to 0 and counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (m_fd < 0 || left <= 0) {
            return false;
        }
        pollfd fds{m_fd, POLLIN, 0};
        const int ready = poll(&fds, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char chunk[65536];
        const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 means that the other side has closed the connection; a partial line is not returned.
        if (n <= 0) {
            return false;
        }
        m_pending.append(chunk, static_cast<size_t>(n));
    }
}

AutomationReply AutomationClient::Lost(const std::string& what) {
    Disconnect();
    AutomationReply reply;
    reply.error = what;
    return reply;
}

AutomationReply AutomationClient::Call(json request) {
    const uint64_t id = m_nextId++;
    request["id"] = id;
    // Without indentation, dump writes one line and escapes newlines inside strings, so a request
    // cannot break the framing. Invalid UTF-8 is replaced rather than making dump throw.
    if (!SendLine(request.dump(-1, ' ', false, json::error_handler_t::replace))) {
        return Lost("cannot send the request");
    }
    // A reply that times out ends the connection, so the next line answers this request;
    // the server leaves the id out only for a line it could not read.
    std::string line;
    if (!ReadLine(&line)) {
        return Lost("no response");
    }
    AutomationReply reply;
    // With exceptions off, bad JSON gives a discarded value, which is no object and so fails the
    // next check.
    reply.body = json::parse(line, nullptr, false);
    if (!reply.body.is_object()) {
        return Lost("the response is no JSON object: " + line);
    }
    const json answered = reply.body.value("id", json());
    if (!answered.is_null() && answered != json(id)) {
        return Lost("the response answers request " + answered.dump());
    }
    reply.ok = reply.body.value("ok", false);
    reply.error = reply.body.value("error", std::string());
    return reply;
}

AutomationReply AutomationClient::Windows() { return Call({{"op", "windows"}}); }

AutomationReply AutomationClient::Tree(const AutomationWindow& window) {
    return Call(Addressed({{"op", "tree"}}, window));
}

AutomationReply AutomationClient::Click(const std::string& control, const AutomationWindow& window, int nth) {
    json request{{"op", "click"}, {"control", control}};
    // Left out when 0, the value the server starts from.
    if (nth != 0) {
        request["nth"] = nth;
    }
    return Call(Addressed(std::move(request), window));
}

AutomationReply AutomationClient::Mouse(const std::string& action, int x, int y, const AutomationWindow& window) {
    return Call(Addressed({{"op", "mouse"}, {"action", action}, {"x", x}, {"y", y}}, window));
}

// The wheel is an action of the "mouse" request, and the one that requires notches.
AutomationReply AutomationClient::Wheel(int x, int y, int notches, const AutomationWindow& window) {
    return Call(Addressed({{"op", "mouse"}, {"action", "wheel"}, {"x", x}, {"y", y}, {"notches", notches}}, window));
}

AutomationReply AutomationClient::Type(const std::string& text, const AutomationWindow& window) {
    return Call(Addressed({{"op", "type"}, {"text", text}}, window));
}

AutomationReply AutomationClient::Key(const std::string& key, const AutomationWindow& window) {
    return Call(Addressed({{"op", "key"}, {"key", key}}, window));
}

AutomationReply AutomationClient::Paste(const std::string& text, const AutomationWindow& window) {
    return Call(Addressed({{"op", "paste"}, {"text", text}}, window));
}

AutomationReply AutomationClient::Close(const AutomationWindow& window) {
    return Call(Addressed({{"op", "close"}}, window));
}

// *png is written only after a successful reply; on failure it keeps what it held.
AutomationReply AutomationClient::Frame(std::string* png, const AutomationWindow& window) {
    AutomationReply reply = Call(Addressed({{"op", "frame"}}, window));
    if (!reply) {
        return reply;
    }
    const std::string encoded = reply.body.value("png", std::string());
    gsize size = 0;
    // GLib allocates the decoded buffer, so g_free releases it. The size is passed along because
    // PNG data contains zero bytes.
    std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(encoded.c_str(), &size), &g_free);
    png->assign(reinterpret_cast<const char*>(bytes.get()), size);
    return reply;
}

// With a path in the request, the server process writes the file, so a relative path is resolved
// there, and the reply carries no image data.
AutomationReply AutomationClient::SaveFrame(const std::string& path, const AutomationWindow& window) {
    return Call(Addressed({{"op", "frame"}, {"path", path}}, window));
}

const json* AutomationClient::FindControl(const json& tree, const std::string& name, int nth) {
    // A whole response holds its tree under "root"; anything else is taken as a node itself. The
    // result points into tree, so it lives no longer than that.
    const json& start = tree.contains("root") ? tree["root"] : tree;
    return FindIn(start, name, &nth);
}

}  // namespace ui
