#pragma once
// Writing a whole buffer to a descriptor: carries on after partial writes
// and interrupted calls. Sockets are written with MSG_NOSIGNAL, so a peer
// that has gone gives a failed write rather than SIGPIPE; pipes and files
// are written plainly.

#include <cerrno>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace tesk {

// True when every byte was written; false on an error (including a
// non-blocking descriptor that is full) or when the descriptor takes nothing.
inline bool writeAll(int fd, std::string_view bytes) {
    bool socket = true;
    while (!bytes.empty()) {
        ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                           : ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == ENOTSOCK && socket) {
            socket = false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
    return true;
}

} // namespace tesk
