// Peers that go away: a window closed before a request names it, and clients that hang
// up in the middle of a line or before their answer. The server answers the next request.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "automation_fixture.h"

namespace automation_test {
namespace {

using nlohmann::json;
using ui::AutomationWindow;

class AutomationLostPeersTest : public AutomationTest {
protected:
    // A connection that sends these bytes as they are and hangs up.
    static void SendAndHangUp(const std::string& bytes) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        close(fd);
    }
};

TEST_F(AutomationLostPeersTest, AWindowThatHasGoneIsNamedAsGone) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    Drive([&](ui::AutomationClient& client) {
        const json windows = client.Windows().body["windows"];
        ASSERT_EQ(windows.size(), 1u) << windows.dump();
        const uint64_t handle = windows[0]["handle"].get<uint64_t>();
        ASSERT_TRUE(client.Close(AutomationWindow::Handle(handle)));
        const std::string gone = "no window " + std::to_string(handle);
        for (const ui::AutomationReply& reply :
             {client.Tree(AutomationWindow::Handle(handle)), client.Click("btn_ok", AutomationWindow::Handle(handle)),
              client.Type("x", AutomationWindow::Handle(handle)), client.Close(AutomationWindow::Handle(handle)),
              client.Tree(AutomationWindow::Class("AutomationTest"))}) {
            EXPECT_FALSE(reply.ok);
            EXPECT_NE(reply.error.find("no window"), std::string::npos) << reply.error;
        }
        EXPECT_EQ(client.Tree(AutomationWindow::Handle(handle)).error, gone);
        EXPECT_TRUE(client.Windows());
    });
    EXPECT_TRUE(window.destroyed);
}

TEST_F(AutomationLostPeersTest, ClientsThatHangUpMidwayLeaveTheServerServing) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    const std::string cases[] = {
        "{\"op\":\"win",                                                  // in the middle of a line
        "{\"op\":\"paste\",\"text\":\"" + std::string(3 << 20, 'x'),      // in the middle of a long one
        std::string(5 << 20, '['),                                        // in a line past the limit
        "{\"op\":\"click\",\"control\":\"btn_ok\"}\n",                    // before its answer
        "{\"op\":\"windows\"}\n{\"op\":\"tree\"}\n{\"op\":\"frame\"}\n",  // before several answers
        std::string(1 << 20, '[') + std::string(1 << 20, ']') + "\n",     // after a line nested a million deep
    };
    Drive([&](ui::AutomationClient& client) {
        for (const std::string& bytes : cases) {
            SendAndHangUp(bytes);
            EXPECT_TRUE(client.Windows()) << bytes.substr(0, 40);
        }
        // Many at once, none of them finishing its line.
        for (int i = 0; i < 64; ++i) SendAndHangUp("{\"op\":\"tree\",\"class\":\"Automation");
        ui::AutomationReply tree = client.Tree(AutomationWindow::Class("AutomationTest"));
        EXPECT_TRUE(tree) << tree.error;
    });
    EXPECT_EQ(window.clicks, std::vector<std::u16string>{u"btn_ok"});
}

}  // namespace
}  // namespace automation_test
