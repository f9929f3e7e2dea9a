#include "extension/Relay.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace tesk::extension {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::optional<std::string> homeFolder() {
    if (auto h = environment("HOME"); !h.empty() && h[0] == '/') return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return std::string(pw->pw_dir);
    return std::nullopt;
}

} // namespace

std::optional<std::string> socketPath() {
    if (auto runtime = environment("XDG_RUNTIME_DIR"); !runtime.empty() && runtime[0] == '/')
        return runtime + "/tesk/extension.sock";
    if (auto state = environment("XDG_STATE_HOME"); !state.empty() && state[0] == '/')
        return state + "/tesk/extension.sock";
    auto home = homeFolder();
    if (!home) return std::nullopt;
    return *home + "/.local/state/tesk/extension.sock";
}

nlohmann::json notRunning() {
    return {{"running", false}};
}

nlohmann::json relay(const nlohmann::json& message, const std::optional<std::string>& path,
                     int timeoutSeconds) {
    if (!message.is_object() && !message.is_array()) return notRunning();
    std::string request;
    try {
        request = message.dump() + "\n";
    } catch (const nlohmann::json::exception&) {
        return notRunning();
    }
    if (!path) return notRunning();

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path->empty() || path->size() >= sizeof address.sun_path) return notRunning();
    std::memcpy(address.sun_path, path->data(), path->size());

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return notRunning();
    timeval timeout{timeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return notRunning();
    }

    const char* at = request.data();
    std::size_t left = request.size();
    while (left > 0) {
        auto n = ::send(fd, at, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
        left -= static_cast<std::size_t>(n);
    }

    std::string received;
    char chunk[65536];
    while (received.empty() || received.back() != '\n') {
        auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the end, an error or the time-out
        received.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);

    if (received.empty()) return notRunning();
    auto reply = nlohmann::json::parse(received, nullptr, false);
    if (reply.is_discarded()) return notRunning();
    return reply;
}

} // namespace tesk::extension
