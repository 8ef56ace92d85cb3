/*
 * Builds Unix socket addresses from paths and writes whole buffers to sockets that may take only
 * part at a time.
 */
#include "ui/automation/AutomationSocket.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace ui::automation {

bool SocketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // Equal length is refused too, leaving room for the terminating zero from memset.
    if (path.empty() || path.size() >= sizeof address->sun_path) {
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

bool SendAll(int fd, std::string_view data) {
    for (size_t sent = 0; sent < data.size();) {
        // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace ui::automation
