// Random input on several connections at once while the UI thread pumps: requests of
// every op with fields of any type, random JSON, deep values, bytes that are no JSON,
// batches of lines in one write and connections that hang up mid-line. Every line gets
// one well-formed answer, in order, with its id when it could be read, and the server
// still answers afterwards. The seed is fixed; TESSALY_AUTOMATION_SOAK_SECONDS runs it
// longer than its default few seconds.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "automation_fixture.h"

namespace automation_test {
namespace {

using nlohmann::json;

// Connection c seeds its generator with kSeed + c, so the connections send different sequences,
// each the same in every run. How far a sequence gets depends on the clock.
constexpr unsigned kSeed = 20240131;
constexpr int kDefaultSeconds = 8;
constexpr int kConnections = 3;
// The request object itself counts as one level.
constexpr int kMaxDepth = 16;  // the server's bound on nesting

// One line to send and what its answer must carry.
struct Request {
    std::string line;
    bool answered = true;  // false: a blank line, which gets no answer
    bool knownId = false;  // the answer must carry id
    // With knownId set, a null here means that the answer's id must be null.
    json id;
};

// Makes the input of one connection, and with each line the answer it calls for. All choices draw
// on m_random, so an added or removed Pick() changes everything generated after it. Each client
// thread has its own instance, because nothing here is locked.
class Generator {
public:
    explicit Generator(unsigned seed, std::string framePath) : m_random(seed), m_framePath(std::move(framePath)) {}

    // One line in 200 is a DeepId(). Of the others, about one in ten each is noise, random JSON or
    // blank, and seven in ten are structured requests. The random JSON may nest up to 23 levels
    // and need not be an object, so its id is left unchecked.
    Request Next() {
        if (Pick(200) == 0) return DeepId();
        switch (Pick(10)) {
            case 0: return Noise();
            case 1: return {RandomJson(Pick(24)).dump(), true, false, nullptr};
            case 2: return Blank();
            default: return Structured();
        }
    }

    // Uniform from 0 to n - 1; n must be at least 1, as the distribution needs an upper bound no
    // lower than 0.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

private:
    // maxLength counts pieces, not bytes. The longest piece has 9 bytes, so Text(10) stays within
    // 90 bytes and always fits as an id.
    std::string Text(int maxLength) {
        static const std::string kPieces[] = {"a",     "Z",        "9",      " ",         "\"",   "\\",
                                              "中",    "\xC3\xA9", "btn_ok", "edit_name", "list", "row",
                                              "enter", "ctrl+",    "\t",     "{",         "]",    "\xF0\x9F\x98\x80"};
        std::string text;
        for (int n = Pick(maxLength + 1); n > 0; --n) text += kPieces[Pick(std::size(kPieces))];
        return text;
    }

    json Scalar() {
        switch (Pick(8)) {
            case 0: return nullptr;
            case 1: return Pick(2) == 0;
            case 2: return Pick(2000) - 1000;
            // The lowest signed and, in the next case, the highest unsigned 64-bit values, which a
            // server reading 32-bit fields must refuse and not wrap.
            case 3: return std::numeric_limits<int64_t>::min() + Pick(3);
            case 4: return std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(Pick(3));
            case 5: return Pick(1000) / 7.0;
            default: return Text(8);
        }
    }

    // depth levels of arrays and objects around a scalar.
    json RandomJson(int depth) {
        if (depth <= 0) return Scalar();
        // Only one member of each level nests further, so the nesting is exactly depth:
        // RandomJson(2) may be [[5,"a"],null] or {"a":{"b":5}}.
        if (Pick(2) == 0) return json::array({RandomJson(depth - 1), Scalar()});
        return json{{Text(3), RandomJson(depth - 1)}};
    }

    json FieldValue(const char* field) {
        static const char* const kControls[] = {"btn_ok",      "btn_off", "btn_hidden", "btn_inner", "edit_name",
                                                "edit_pwd",    "slider",  "list",       "row",       "btn_row",
                                                "btn_clipped", "btn_far", "nope"};
        static const char* const kKeys[] = {"enter",      "esc", "tab", "backspace", "del",  "left",         "ctrl+a",
                                            "shift+home", "f5",  "x",   "7",         "alt+", "ctrl+shift+z", ""};
        static const char* const kActions[] = {"down", "move", "up", "wheel", "hover"};
        // Nested values here have at most 3 levels, 4 with the request object, so Structured() can
        // leave them out when it works out whether the request is too deep.
        if (Pick(6) == 0) return Pick(3) == 0 ? RandomJson(1 + Pick(3)) : Scalar();  // the wrong type, often
        const std::string name = field;
        if (name == "control") return kControls[Pick(std::size(kControls))];
        if (name == "key") return kKeys[Pick(std::size(kKeys))];
        if (name == "action") return kActions[Pick(std::size(kActions))];
        if (name == "button") return Pick(2) ? "left" : "right";
        if (name == "class") return Pick(4) ? "AutomationTest" : Text(4);
        if (name == "path") return m_framePath;
        if (name == "x" || name == "y") return Pick(400) - 50;
        if (name == "notches") return Pick(600) - 300;
        if (name == "nth") return Pick(5) - 1;
        // Reached by window, title and text, which have no values of their own above.
        return Text(12);
    }

    // Builds a request from a random op and up to four random fields, then works out which id the
    // server must return. The fields need not suit the op; a refusal is as good an answer as a
    // success.
    Request Structured() {
        static const char* const kOps[] = {"windows", "tree",  "click", "mouse",   "type", "key",
                                           "paste",   "frame", "close", "explode", ""};
        static const char* const kFields[] = {"window", "class",  "title",   "control", "nth", "action", "x",
                                              "y",      "button", "notches", "text",    "key", "path"};
        json request = json::object();
        const char* op = kOps[Pick(std::size(kOps))];
        // Closing often would leave little to drive.
        if (std::strcmp(op, "close") == 0 && Pick(20) != 0) op = "tree";
        // Even when a random scalar replaces the op here, the variable op keeps its name for the
        // path check below.
        request["op"] = Pick(15) == 0 ? Scalar() : json(op);
        for (int n = Pick(5); n > 0; --n) {
            const char* field = kFields[Pick(std::size(kFields))];
            request[field] = FieldValue(field);
        }
        if (std::strcmp(op, "frame") == 0 && !request.contains("path")) request["path"] = m_framePath;
        int depth = 0;
        if (Pick(12) == 0) {
            // From 1 to 32 levels, so about half of these values take the request past the bound.
            depth = 1 + Pick(2 * kMaxDepth);
            request["deep"] = RandomJson(depth);
        }
        Request r;
        json id = nullptr;
        switch (Pick(6)) {
            case 0: break;
            case 1: id = Text(10); break;
            // Lengths run from 250 to 259: up to 256 the id comes back, from 257 it is refused.
            case 2: id = std::string(250 + static_cast<size_t>(Pick(10)), 'i'); break;
            case 3: id = Scalar(); break;
            default: id = Pick(1 << 30); break;
        }
        // A null id is sent in half of the cases and left out in the others; both call for a null
        // id in the answer.
        if (!id.is_null() || Pick(2) == 0) request["id"] = id;
        // The dump is compact and escapes control characters, so the request stays on one line
        // whatever its texts hold. With replace, invalid UTF-8 would be substituted instead of
        // throwing.
        r.line = request.dump(-1, ' ', false, json::error_handler_t::replace);
        // The outer object adds one level to "deep": 15 gives 16 and can be read, 16 gives 17 and
        // cannot.
        const bool readable = depth + 1 <= kMaxDepth;
        const bool idFits = id.is_null() || id.is_number() || (id.is_string() && id.get<std::string>().size() <= 256);
        r.knownId = readable;
        // An id that is too long or of a type such as boolean is expected back as null.
        r.id = readable && idFits ? id : json(nullptr);
        return r;
    }

    Request Noise() {
        std::string bytes;
        for (int n = 1 + Pick(200); n > 0; --n) {
            char c = static_cast<char>(Pick(256));
            // A newline would split the noise into two lines and so into two answers.
            bytes += c == '\n' ? '.' : c;
        }
        // A line of nothing but blanks would get no answer, while this one is marked as answered.
        if (bytes.find_first_not_of(" \t\r") == std::string::npos) bytes += "x";
        return {bytes, true, false, nullptr};
    }

    // Deep enough to overflow a thread's stack if it were copied level by level.
    Request DeepId() {
        const size_t levels = 20000 + static_cast<size_t>(Pick(80000));
        return {"{\"op\":\"windows\",\"id\":" + std::string(levels, '[') + std::string(levels, ']') + "}", true, true,
                nullptr};
    }

    Request Blank() {
        static const char* const kBlanks[] = {"", " ", "\t", "  \t ", "\r"};
        return {kBlanks[Pick(std::size(kBlanks))], false, false, nullptr};
    }

    std::mt19937 m_random;
    std::string m_framePath;
};

// Checks one answer; false (with a failure recorded) when it is not what the line asks.
bool CheckAnswer(const Request& request, const std::string& answer) {
    const json body = json::parse(answer, nullptr, false);
    // Text that does not parse gives a discarded value, which is no object and so ends here too.
    if (!body.is_object() || !body.contains("ok") || !body["ok"].is_boolean() || !body.contains("id")) {
        ADD_FAILURE() << "not an answer: " << answer.substr(0, 200) << "\nto: " << request.line.substr(0, 200);
        return false;
    }
    const json& id = body["id"];
    if (!id.is_null() && !id.is_number() && !id.is_string()) {
        ADD_FAILURE() << "id of another type: " << answer.substr(0, 200);
        return false;
    }
    // The default is null, so a missing error is caught like one of the wrong type.
    if (!body["ok"].get<bool>() && !body.value("error", json()).is_string()) {
        ADD_FAILURE() << "a refusal without an error: " << answer.substr(0, 200);
        return false;
    }
    if (request.knownId && id != request.id) {
        ADD_FAILURE() << "id " << id.dump() << " for " << request.id.dump()
                      << "\nline: " << request.line.substr(0, 200);
        return false;
    }
    return true;
}

// A connection that sends part of a line and hangs up.
void HangUpMidLine(const std::string& socketPath, const std::string& bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // A short or failed send is as good as a full one, since the line is meant to stay
        // unfinished. MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that
        // would end the test run.
        [[maybe_unused]] ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    close(fd);
}

class AutomationSoakTest : public AutomationTest {};

// Each client thread sends and checks its own requests, while the test's thread acts as the UI
// thread and pumps until running reaches zero.
TEST_F(AutomationSoakTest, RandomInputIsAnsweredLineByLine) {
    int seconds = kDefaultSeconds;
    // atoi() gives 0 for text that is no number, which becomes 1 second.
    if (const char* setting = std::getenv("TESSALY_AUTOMATION_SOAK_SECONDS")) seconds = std::max(1, std::atoi(setting));
    const std::string framePath =
        std::filesystem::temp_directory_path() / ("tessaly-soak-" + std::to_string(getpid()) + ".png");

    auto window = std::make_unique<TestWindow>();
    ASSERT_NE(window->Open(), nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::atomic<int> running{kConnections};
    std::atomic<long> answers{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kConnections; ++c) {
        clients.emplace_back([&, c] {
            Generator generator(kSeed + static_cast<unsigned>(c), framePath);
            ui::AutomationClient client;
            bool ok = client.Connect(SocketPath(), std::chrono::seconds(2));
            EXPECT_TRUE(ok) << "connection " << c;
            while (ok && std::chrono::steady_clock::now() < end) {
                // The hang-up uses a second, short-lived connection; this thread's own one stays
                // open and must go on being served.
                if (generator.Pick(50) == 0) {
                    HangUpMidLine(SocketPath(),
                                  generator.Next().line.substr(0, 1 + static_cast<size_t>(generator.Pick(40))));
                    continue;
                }
                // Up to four lines in one write; their answers come in order.
                std::vector<Request> batch;
                std::string bytes;
                // Three times in four the batch is a single line, otherwise it has one to four.
                for (int n = 1 + (generator.Pick(4) == 0 ? generator.Pick(4) : 0); n > 0; --n) {
                    batch.push_back(generator.Next());
                    // An empty blank line at the front leaves bytes empty, so the next line gets
                    // no separator. That line simply vanishes, which changes nothing as it expects
                    // no answer.
                    bytes += (bytes.empty() ? "" : "\n") + batch.back().line;
                }
                ok = client.SendLine(bytes);
                EXPECT_TRUE(ok) << "connection " << c << " lost sending " << bytes.substr(0, 200);
                for (const Request& request : batch) {
                    // Blank lines are passed over, so an answer to one would be taken for that of
                    // a later request.
                    if (!ok || !request.answered) continue;
                    std::string answer;
                    ok = client.ReadLine(&answer);
                    EXPECT_TRUE(ok) << "connection " << c << " lost waiting for " << request.line.substr(0, 200);
                    ok = ok && CheckAnswer(request, answer);
                    ++answers;
                }
            }
            EXPECT_TRUE(ok && client.Windows()) << "connection " << c;
            // Counted down only after the last request, because the UI loop stops pumping at zero
            // and that request still needs it.
            --running;
        });
    }
    // The UI thread: requests run here; a window the requests closed comes back.
    while (running > 0) {
        Pump();
        if (window->destroyed) {
            window = std::make_unique<TestWindow>();
            EXPECT_NE(window->Open(), nullptr);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (std::thread& t : clients) t.join();
    Pump();
    std::filesystem::remove(framePath);
    RecordProperty("answers", static_cast<int>(answers));
    // The total over all connections: the default 8 seconds call for more than 800 answers.
    EXPECT_GT(answers, 100L * seconds);
    Drive([](ui::AutomationClient& client) { EXPECT_TRUE(client.Windows()); });
}

}  // namespace
}  // namespace automation_test
