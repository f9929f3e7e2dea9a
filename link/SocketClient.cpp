#include "link/SocketClient.h"

#include "link/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace tesk::SocketClient {

std::optional<std::string> exchange(const std::string& path, std::string_view request,
                                    std::optional<int> idleSeconds) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that does not fit the address would name another socket; the
    // server does not listen on such a path either.
    if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.data(), path.size());

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    if (idleSeconds) {
        timeval timeout{*idleSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }

    std::string line;
    line.reserve(request.size() + 1);
    line.append(request);
    line += '\n';
    if (!writeAll(fd, line)) {
        ::close(fd);
        return std::nullopt;
    }

    std::string reply;
    char chunk[65536];
    while (reply.empty() || reply.back() != '\n') {
        auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the end, an error or the idle time-out
        reply.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (reply.empty()) return std::nullopt;
    return reply;
}

} // namespace tesk::SocketClient
