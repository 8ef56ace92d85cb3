#pragma once
// The Unix stream socket the automation server and its client share.

#include <sys/un.h>

#include <string>
#include <string_view>

namespace ui::automation {

// False when the path is empty or too long for a socket address.
bool SocketAddress(const std::string& path, sockaddr_un* address);
// Writes all of data, going on after signals; false once the peer is gone.
bool SendAll(int fd, std::string_view data);

}  // namespace ui::automation
