#include "ui/automation/AutomationServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "platform/window.h"
#include "ui/automation/AutomationRequests.h"
#include "ui/automation/AutomationSocket.h"

namespace ui {

using automation::json;
using automation::SendAll;
using automation::SocketAddress;

namespace {

constexpr plat::UINT kRunRequest = plat::WM_USER + 1;
constexpr plat::UINT kSettled = plat::WM_USER + 2;
// Generous for a paste, small enough that a runaway client cannot exhaust memory.
constexpr size_t kMaxLine = 4 << 20;
// Input handlers that block the UI thread longer than this still get their answer.
constexpr auto kSettleLimit = std::chrono::seconds(10);
// No request needs more than a level or two; deeper values are refused while parsing, as
// copying or printing them recurses once a level and would overflow the thread's stack.
constexpr int kMaxDepth = 16;
constexpr size_t kMaxIdBytes = 256;

// The parser's message without its "[json.exception...]" tag.
std::string Detail(const std::string& message) {
    const size_t tagEnd = message.find("] ");
    return tagEnd == std::string::npos ? message : message.substr(tagEnd + 2);
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool FillAddress(const std::string& path, sockaddr_un* address, std::string* error) {
    if (!SocketAddress(path, address)) {
        *error = "socket path \"" + path + "\" is empty or too long";
        return false;
    }
    return true;
}

// A socket file nobody listens on is what an ended process leaves behind.
bool ClearStaleSocket(const std::string& path, const sockaddr_un& address, std::string* error) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return true;
        }
        *error = SystemError("cannot inspect " + path);
        return false;
    }
    if (!S_ISSOCK(info.st_mode)) {
        *error = path + " exists and is no socket";
        return false;
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (probe >= 0) {
        close(probe);
    }
    if (live) {
        *error = "another process serves " + path;
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        *error = SystemError("cannot remove the stale socket " + path);
        return false;
    }
    return true;
}

}  // namespace

struct AutomationServer::State : plat::WindowProcedure {
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    struct Job {
        const json* request = nullptr;
        json response;
        bool injected = false;
        bool done = false;
    };

    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    int listener = -1;
    int stopEvent = -1;  // readable once the server stops
    plat::HWND relay = nullptr;
    std::thread acceptor;
    std::mutex mutex;
    std::list<Connection> connections;
    std::condition_variable settledChanged;
    uint64_t settleRequested = 0;
    uint64_t settled = 0;
    bool stopping = false;

    plat::LRESULT HandleMessage(plat::HWND, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (message == kRunRequest) {
            auto* job = reinterpret_cast<Job*>(lParam);
            job->response = automation::Execute(*job->request, &job->injected);
            job->done = true;
        } else if (message == kSettled) {
            std::lock_guard lock(mutex);
            settled = std::max<uint64_t>(settled, wParam);
            settledChanged.notify_all();
        }
        return 0;
    }

    // Whether the socket file at path is still the one this server made.
    bool OwnsSocketFile() const {
        struct stat info;
        return lstat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
    }

    // Until stop: true when fd has something to read.
    bool WaitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopEvent, POLLIN, 0}};
        while (poll(fds, 2, -1) < 0) {
            if (errno != EINTR) {
                return false;
            }
        }
        return !(fds[1].revents & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
    }

    void AcceptLoop() {
        while (WaitReadable(listener)) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors the listener stays readable: do not spin on it.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            std::lock_guard lock(mutex);
            connections.remove_if([](Connection& c) {
                if (!c.finished) {
                    return false;
                }
                c.thread.join();
                close(c.fd);
                return true;
            });
            if (stopping) {
                close(fd);
                break;
            }
            Connection& connection = connections.emplace_back();
            connection.fd = fd;
            connection.thread = std::thread([this, &connection] {
                Serve(connection.fd);
                connection.finished = true;
            });
        }
    }

    void Serve(int fd) {
        std::string buffer;
        bool overlong = false;  // discarding the rest of a line that was too long
        char chunk[65536];
        while (WaitReadable(fd)) {
            const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            // Bytes kept from before hold no line end, so only the new ones are searched.
            size_t from = buffer.size();
            buffer.append(chunk, static_cast<size_t>(n));
            for (size_t end; (end = buffer.find('\n', from)) != std::string::npos; from = 0) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                if (overlong) {
                    overlong = false;
                    continue;
                }
                if (!Answer(fd, line)) {
                    return;
                }
            }
            if (!overlong && buffer.size() > kMaxLine) {
                json response = automation::Failure("request longer than " + std::to_string(kMaxLine) + " bytes");
                response["id"] = nullptr;
                if (!SendAll(fd, response.dump() + "\n")) {
                    return;
                }
                overlong = true;
            }
            if (overlong) {
                buffer.clear();
            }
        }
    }

    // False when the client is gone.
    bool Answer(int fd, std::string line) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            return true;
        }
        json response = Respond(line);
        return SendAll(fd, response.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
    }

    json Respond(const std::string& line) {
        json request;
        bool tooDeep = false;
        try {
            request = json::parse(line, [&tooDeep](int depth, json::parse_event_t event, json&) {
                const bool opens =
                    event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
                tooDeep = tooDeep || (opens && depth >= kMaxDepth);
                return !tooDeep;
            });
        } catch (const json::parse_error& e) {
            return WithId(automation::Failure(std::string("malformed JSON: ") + Detail(e.what())), nullptr);
        }
        if (tooDeep) {
            return WithId(automation::Failure("a request nests deeper than " + std::to_string(kMaxDepth) + " levels"),
                          nullptr);
        }
        if (!request.is_object()) {
            return WithId(automation::Failure("a request is a JSON object"), nullptr);
        }
        auto idField = request.find("id");
        const json id = idField == request.end() ? json(nullptr) : *idField;
        const bool shortString = id.is_string() && id.get_ref<const std::string&>().size() <= kMaxIdBytes;
        if (!id.is_null() && !id.is_number() && !shortString) {
            return WithId(automation::Failure("\"id\" must be a number or a string of at most " +
                                              std::to_string(kMaxIdBytes) + " bytes"),
                          nullptr);
        }
        auto op = request.find("op");
        if (op == request.end() || !op->is_string()) {
            return WithId(automation::Failure("missing \"op\" (a string)"), id);
        }
        if (!automation::IsKnownOp(op->get<std::string>())) {
            return WithId(automation::Failure("unknown op \"" + op->get<std::string>() + "\""), id);
        }
        Job job;
        job.request = &request;
        plat::SendMessage(relay, kRunRequest, 0, reinterpret_cast<plat::LPARAM>(&job));
        if (!job.done) {
            return WithId(automation::Failure("the UI thread no longer answers"), id);
        }
        if (job.injected) {
            Settle();
        }
        return WithId(std::move(job.response), id);
    }

    static json WithId(json response, const json& id) {
        response["id"] = id;
        return response;
    }

    // Waits until the UI thread has handled the queued input, and what that input posted
    // right away (a second round), so the answer comes after its effects.
    void Settle() {
        for (int round = 0; round < 2; ++round) {
            std::unique_lock lock(mutex);
            const uint64_t token = ++settleRequested;
            lock.unlock();
            if (!plat::PostMessage(relay, kSettled, token, 0)) {
                return;
            }
            lock.lock();
            if (!settledChanged.wait_for(lock, kSettleLimit, [&] { return stopping || settled >= token; })) {
                return;
            }
        }
    }
};

AutomationServer& AutomationServer::Instance() {
    static AutomationServer* server = new AutomationServer;  // its threads may outlive static destruction
    return *server;
}

bool AutomationServer::IsRunning() const { return m_state != nullptr; }

std::string AutomationServer::Path() const { return m_state ? m_state->path : std::string(); }

bool AutomationServer::Start(const std::string& path, std::string* error) {
    if (m_state) {
        *error = "the automation server already serves " + m_state->path;
        return false;
    }
    sockaddr_un address;
    if (!FillAddress(path, &address, error) || !ClearStaleSocket(path, address, error)) {
        return false;
    }
    auto state = std::make_unique<State>();
    state->path = path;
    state->listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    state->stopEvent = eventfd(0, EFD_CLOEXEC);
    struct stat info;
    // Nobody can connect before listen, and by then only the owner may.
    if (state->listener < 0 || state->stopEvent < 0 ||
        bind(state->listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &info) != 0 || listen(state->listener, 8) != 0) {
        *error = SystemError("cannot serve " + path);
        if (state->listener >= 0) {
            close(state->listener);
            unlink(path.c_str());
        }
        if (state->stopEvent >= 0) {
            close(state->stopEvent);
        }
        return false;
    }
    state->device = info.st_dev;
    state->inode = info.st_ino;
    plat::CreateParams params;
    params.className = automation::kRelayClass;
    params.native = false;
    state->relay = plat::CreateWindowEx(params, state.get());
    if (!state->relay) {
        *error = "cannot create the relay window";
        close(state->listener);
        close(state->stopEvent);
        unlink(path.c_str());
        return false;
    }
    state->acceptor = std::thread([s = state.get()] { s->AcceptLoop(); });
    m_state = state.release();

    static bool exitHookInstalled = false;
    if (!exitHookInstalled) {
        exitHookInstalled = true;
        // A process that ends by exit without Stop (after a fatal notice, say) stops here,
        // before the clean-up of what was made before the server: no connection thread
        // outlives what it uses, and no socket file is left behind.
        std::atexit([] { Instance().Stop(); });
    }
    return true;
}

void AutomationServer::Stop() {
    State* s = m_state;
    if (!s) {
        return;
    }
    {
        std::lock_guard lock(s->mutex);
        s->stopping = true;
        s->settledChanged.notify_all();
        for (State::Connection& c : s->connections) {
            shutdown(c.fd, SHUT_RDWR);
        }
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(s->stopEvent, &one, sizeof one);
    // Fails the sends that wait for this thread, so no connection waits on us.
    plat::DestroyWindow(s->relay);
    s->acceptor.join();
    for (State::Connection& c : s->connections) {
        c.thread.join();
        close(c.fd);
    }
    if (s->OwnsSocketFile()) {
        unlink(s->path.c_str());
    }
    close(s->listener);
    close(s->stopEvent);
    m_state = nullptr;
    delete s;
}

bool StartAutomationFromEnvironment() {
    AutomationServer& server = AutomationServer::Instance();
    // Every new window asks; a start that failed is not retried (nor reported) each time.
    static bool tried = false;
    if (tried || server.IsRunning()) {
        return server.IsRunning();
    }
    tried = true;
    const char* path = std::getenv("TESSALY_AUTOMATION");
    if (!path || !*path) {
        return false;
    }
    std::string error;
    if (!server.Start(path, &error)) {
        std::fprintf(stderr, "automation: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace ui
