#pragma once
// Writing a whole buffer to a descriptor: carries on after partial writes
// and interrupted calls. Sockets are written with MSG_NOSIGNAL, so a peer
// that has gone gives a failed write rather than SIGPIPE; pipes and files
// are written plainly. And replacing a whole file so that a reader never
// sees half of it.

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/types.h>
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

// Writes `bytes` to a file beside `target` and renames it over `target`, so
// a reader finds the old file or the new one, never a part. The file beside
// is removed when any step fails.
inline bool replaceFile(const std::string& target, std::string_view bytes, mode_t mode) {
    const std::string temporary = target + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

} // namespace tesk
