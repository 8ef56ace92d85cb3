// The wire: bad requests get an error and the connection goes on; the socket is the
// owner's alone; a stale socket is replaced and nothing else is.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "automation_fixture.h"
#include "ui/automation/AutomationServer.h"

namespace automation_test {
namespace {

using nlohmann::json;

// The tests that stop the server start it again on SocketPath() before they end, so the usual
// address is served again afterwards.
class AutomationProtocolTest : public AutomationTest {};

// Sends raw lines one at a time and reads each answer before sending the next, so an answer can
// only belong to the line just sent. The window is open so that a case naming btn_ok fails on its
// own field and not for want of a window.
TEST_F(AutomationProtocolTest, AnswersBadRequestsWithErrorsAndKeepsServing) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    struct Case {
        std::string line;
        json id;
        // A part of the message is enough: it is searched for inside the answer's error.
        const char* error;
    };
    // Lines that do not parse, and the one that is no object, expect a null id; the rest must get
    // back their own id, number or string. The third line is broken only in its bytes: C3 opens a
    // two-byte UTF-8 sequence and 28 cannot continue it. Ids 15 and 16 occur twice, which does no
    // harm because answers are matched by turn, not by id.
    const Case cases[] = {
        {"{\"op\":", nullptr, "malformed JSON"},
        {"not json at all", nullptr, "malformed JSON"},
        {"{\"op\":\"tree\",\"text\":\"\xC3\x28\"}", nullptr, "malformed JSON"},
        {"[1,2]", nullptr, "is a JSON object"},
        {"{\"id\":4}", 4, "missing \"op\""},
        {"{\"id\":\"five\",\"op\":7}", "five", "missing \"op\""},
        {"{\"id\":6,\"op\":\"explode\"}", 6, "unknown op \"explode\""},
        {"{\"id\":7,\"op\":\"click\"}", 7, "missing \"control\""},
        {"{\"id\":8,\"op\":\"click\",\"control\":3}", 8, "\"control\" must be a string"},
        {"{\"id\":9,\"op\":\"mouse\",\"action\":\"down\",\"x\":1.5,\"y\":2}", 9, "must be a 32-bit integer"},
        {"{\"id\":10,\"op\":\"mouse\",\"action\":\"hover\",\"x\":1,\"y\":2}", 10, "\"action\" must be"},
        {"{\"id\":15,\"op\":\"mouse\",\"action\":\"wheel\",\"x\":1,\"y\":2}", 15, "missing \"notches\""},
        {"{\"id\":16,\"op\":\"mouse\",\"action\":\"wheel\",\"x\":1,\"y\":2,\"notches\":300}", 16,
         "\"notches\" must lie between"},
        {"{\"id\":11,\"op\":\"tree\",\"window\":-3}", 11, "must be a window handle"},
        {"{\"id\":12,\"op\":\"tree\",\"window\":12345}", 12, "no window 12345"},
        {"{\"id\":13,\"op\":\"tree\",\"class\":\"NoSuchClass\"}", 13, "no window of class"},
        {"{\"id\":14,\"op\":\"type\",\"text\":\"x\",\"class\":\"TessalyAutomationRelay\"}", 14, "no window of class"},
        {"{\"id\":15,\"op\":\"click\",\"control\":\"btn_ok\",\"nth\":\"2\"}", 15, "\"nth\" must be a 32-bit integer"},
        {"{\"id\":16,\"op\":\"click\",\"control\":\"btn_ok\",\"nth\":-1}", 16, "controls named"},
        {"{\"id\":17,\"op\":\"type\",\"text\":7}", 17, "\"text\" must be a string"},
        {"{\"id\":18,\"op\":\"key\",\"key\":\"\"}", 18, "key"},
        {"{\"id\":19,\"op\":\"mouse\",\"action\":\"down\",\"x\":1,\"y\":2,\"button\":\"middle\"}", 19,
         "\"button\" must be"},
        {"{\"id\":20,\"op\":\"frame\",\"class\":\"AutomationTest\",\"path\":5}", 20, "\"path\" must be a string"},
        {"{\"id\":21,\"op\":\"tree\",\"window\":1.5}", 21, "must be a window handle"},
        {"{\"id\":22,\"op\":\"tree\",\"class\":[\"AutomationTest\"]}", 22, "\"class\" must be a string"},
    };
    Drive([&](ui::AutomationClient& client) {
        for (const Case& c : cases) {
            ASSERT_TRUE(client.SendLine(c.line));
            std::string line;
            ASSERT_TRUE(client.ReadLine(&line)) << c.line;
            const json response = json::parse(line, nullptr, false);
            // The default is the opposite of what is expected, so an answer without "ok" fails
            // too.
            EXPECT_EQ(response.value("ok", true), false) << line;
            EXPECT_EQ(response["id"], c.id) << line;
            EXPECT_NE(response.value("error", std::string()).find(c.error), std::string::npos)
                << c.line << " -> " << line;
        }
        // Blank lines are no requests; the next real one is answered as usual.
        ASSERT_TRUE(client.SendLine("\r\n  \n{\"op\":\"windows\",\"id\":\"after blanks\"}\r"));
        std::string line;
        // One read is enough: an answer to either blank line would arrive first and would not
        // carry the id "after blanks". The carriage return at the end of the request must not
        // spoil its JSON.
        ASSERT_TRUE(client.ReadLine(&line));
        const json response = json::parse(line, nullptr, false);
        EXPECT_EQ(response["ok"], true) << line;
        EXPECT_EQ(response["id"], "after blanks");
    });
}

// Wraps inner in that many arrays: Nested(2) is [[1]]. Inside a request the outer object counts as
// a level too, so a field holding Nested(15) reaches 16 levels and one holding Nested(16) reaches
// 17.
std::string Nested(int levels, const std::string& inner = "1") {
    return std::string(static_cast<size_t>(levels), '[') + inner + std::string(static_cast<size_t>(levels), ']');
}

// Copying or printing a value recurses once a level: a deep one would overflow the
// connection thread's stack, so what a request may hold is bounded.
TEST_F(AutomationProtocolTest, BoundsWhatARequestMayHold) {
    // The cases keep pointers into these two strings, so both must outlive the array and stay
    // unchanged.
    const std::string idError = "\"id\" must be a number or a string of at most 256 bytes";
    const std::string deepError = "nests deeper than 16 levels";
    struct Case {
        std::string line;
        json id;            // expected back
        const char* error;  // null: answered
    };
    // Most cases sit in pairs around a bound: 16 levels pass and 17 do not, an id of 256 bytes
    // passes and one of 257 does not. A request refused for its depth gets a null id even where
    // its id is a plain 7. The line with 100000 unclosed brackets counts as malformed, not as
    // deep, and a bad id is reported ahead of an unknown op.
    const Case cases[] = {
        {"{\"op\":\"windows\",\"id\":" + Nested(100000) + "}", nullptr, deepError.c_str()},
        {"{\"op\":\"windows\",\"id\":7,\"pad\":" + Nested(16) + "}", nullptr, deepError.c_str()},
        {"{\"op\":\"windows\",\"id\":7,\"pad\":" + Nested(15) + "}", 7, nullptr},
        {Nested(100000, "{}"), nullptr, deepError.c_str()},
        {"{\"op\":\"windows\",\"id\":" + std::string(100000, '[') + "}", nullptr, "malformed JSON"},
        {"{\"op\":\"windows\",\"id\":[1]}", nullptr, idError.c_str()},
        {"{\"op\":\"windows\",\"id\":{\"n\":1}}", nullptr, idError.c_str()},
        {"{\"op\":\"windows\",\"id\":true}", nullptr, idError.c_str()},
        {"{\"op\":\"windows\",\"id\":\"" + std::string(257, 'i') + "\"}", nullptr, idError.c_str()},
        {"{\"op\":\"explode\",\"id\":[2]}", nullptr, idError.c_str()},
        {"{\"op\":\"windows\",\"id\":\"" + std::string(256, 'i') + "\"}", std::string(256, 'i'), nullptr},
        {"{\"op\":\"windows\",\"id\":-3}", -3, nullptr},
        {"{\"op\":\"windows\",\"id\":2.5}", 2.5, nullptr},
        {"{\"op\":\"windows\",\"id\":null}", nullptr, nullptr},
    };
    Drive([&](ui::AutomationClient& client) {
        for (const Case& c : cases) {
            // Some lines run to 200000 bytes, so failure messages quote only their start.
            const std::string shown = c.line.substr(0, 80);
            ASSERT_TRUE(client.SendLine(c.line)) << shown;
            std::string line;
            ASSERT_TRUE(client.ReadLine(&line)) << shown;
            const json response = json::parse(line, nullptr, false);
            EXPECT_EQ(response.value("ok", !c.error), !c.error) << shown << " -> " << line;
            EXPECT_EQ(response["id"], c.id) << shown;
            if (c.error) {
                EXPECT_NE(response.value("error", std::string()).find(c.error), std::string::npos)
                    << shown << " -> " << line;
            }
        }
        EXPECT_TRUE(client.Windows());
    });
}

TEST_F(AutomationProtocolTest, DropsAnOverlongLineAndAnswersTheNext) {
    Drive([&](ui::AutomationClient& client) {
        // 5 << 20 is 5242880 bytes of text, more than the server takes in one line.
        ASSERT_TRUE(client.SendLine("{\"op\":\"paste\",\"text\":\"" + std::string(5 << 20, 'x') + "\"}"));
        std::string line;
        ASSERT_TRUE(client.ReadLine(&line));
        EXPECT_NE(line.find("request longer than"), std::string::npos) << line.substr(0, 200);
        // The next request must be read from its own start, not as a continuation of the long
        // line.
        EXPECT_TRUE(client.Windows());
    });
}

TEST_F(AutomationProtocolTest, SocketBelongsToTheOwnerAlone) {
    struct stat info;
    ASSERT_EQ(stat(SocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits that st_mode also holds; what remains must be read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A socket file bound by a process that has ended.
void LeaveStaleSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the field holds leaves the zero from the initialiser as
    // terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound socket does not unlink its path, so the file stays behind with nobody
    // listening.
    close(fd);
}

TEST_F(AutomationProtocolTest, ReplacesAStaleSocketButNothingElse) {
    ui::AutomationServer& server = ui::AutomationServer::Instance();
    ui::AutomationClient connected;
    ASSERT_TRUE(connected.Connect(SocketPath(), std::chrono::seconds(1)));
    // Stopping drops the connection that is still open.
    server.Stop();
    std::string line;
    EXPECT_FALSE(connected.ReadLine(&line));
    struct stat info;
    // Stop() also removes the socket file, so the path is gone.
    EXPECT_NE(stat(SocketPath().c_str(), &info), 0);

    const std::string stale = SocketPath() + ".stale";
    LeaveStaleSocket(stale);
    std::string error;
    ASSERT_TRUE(server.Start(stale, &error)) << error;
    ui::AutomationClient client;
    EXPECT_TRUE(client.Connect(stale, std::chrono::seconds(1)));
    EXPECT_FALSE(server.Start(SocketPath(), &error));  // one server per process
    // The server must be stopped before the next Start(), or that call would be refused because
    // one is already running and would show nothing about the file.
    server.Stop();

    const std::string file = SocketPath() + ".file";
    std::ofstream(file) << "keep me";
    EXPECT_FALSE(server.Start(file, &error));
    // The message shows that the refusal came from the kind of file found at the path.
    EXPECT_NE(error.find("no socket"), std::string::npos) << error;
    std::string kept;
    std::getline(std::ifstream(file), kept);
    EXPECT_EQ(kept, "keep me");
    std::remove(file.c_str());

    ASSERT_TRUE(server.Start(SocketPath(), &error)) << error;
}

TEST_F(AutomationProtocolTest, ClientWaitsForTheSocketUntilItsTimeout) {
    ui::AutomationServer& server = ui::AutomationServer::Instance();
    server.Stop();
    std::atomic<bool> connected{false};
    std::thread waiter([&] {
        ui::AutomationClient client;
        connected = client.Connect(SocketPath(), std::chrono::seconds(5));
    });
    // Gives the waiter time to try while no socket exists yet; its timeout of 5 s leaves ample
    // room for the start that follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string error;
    ASSERT_TRUE(server.Start(SocketPath(), &error)) << error;
    // The result is final only once the thread has ended.
    waiter.join();
    EXPECT_TRUE(connected);

    ui::AutomationClient client;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect(SocketPath() + ".absent", std::chrono::milliseconds(100)));
    // Only the lower bound is checked: giving up early fails the test, a slow machine does not.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

}  // namespace
}  // namespace automation_test
