// A request on the program's socket, through the real server: the input is
// what a peer sends on one connection (the server reads up to a line feed,
// the end of input or its size limit). Every connection must get exactly one
// line of JSON back and then be closed. The callbacks answer at once, like a
// signed-in learner who allows linking, and echo a voice profile.

#include "link/Bridge.h"
#include "platform/sim/SimLoop.h"
#include "tests/fuzz/FuzzKit.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tesk;

namespace {

struct Server {
    platform::sim::SimLoop loop;
    std::unique_ptr<Bridge> bridge;
    std::string path;

    Server() {
        auto folder = fuzz::scratchFolder() / "socket";
        path = (folder / "run" / "extension.sock").string();
        Bridge::Options options;
        options.socketPath = path;
        options.home = (folder / "home").string();
        options.peers = {Bridge::path(::getpid()).value_or("")};
        bridge = std::make_unique<Bridge>(loop, options);
        bridge->account = [] { return Bridge::Account{true, false}; };
        bridge->handoff = [](auto done) { done("code-for-the-extension", std::nullopt); };
        bridge->voice = [](std::optional<nlohmann::json> set, auto done) { done(set); };
        bridge->ask = [](auto&, auto&, auto&, auto&, auto done) { done(true); };
        fuzz::require(bridge->start(), "the server listens");
    }
};

// One connection: sends the request, then reads the reply until the server
// closes. The loop runs between the steps, since the server shares this
// thread.
std::string exchange(Server& server, std::string_view request) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    fuzz::require(fd >= 0, "a socket can be made");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, server.path.data(), server.path.size());
    fuzz::require(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0,
                  "the server accepts a connection");

    std::size_t sent = 0;
    bool writing = true, open = true;
    std::string reply;
    char chunk[65536];
    for (int round = 0; open; ++round) {
        while (writing && sent < request.size()) {
            auto n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += std::size_t(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
            writing = false; // the server has stopped reading: it may answer now
        }
        if (writing && sent == request.size()) {
            ::shutdown(fd, SHUT_WR);
            writing = false;
        }
        server.loop.runUntilIdle();
        for (;;) {
            auto n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                reply.append(chunk, std::size_t(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) open = false;
            break;
        }
        // A request the server still waits on ends with its read time-out.
        if (round == 1000) server.loop.advance(15.0);
        fuzz::require(round < 2000, "the server answers and closes the connection");
    }
    ::close(fd);
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Server server;
    auto reply = exchange(server, fuzz::bytes(data, size));
    fuzz::require(!reply.empty() && reply.back() == '\n' && reply.find('\n') == reply.size() - 1,
                  "the reply is one line");
    auto parsed = nlohmann::json::parse(reply, nullptr, false);
    fuzz::require(parsed.is_object(), "the reply is a JSON object");
    fuzz::require(server.bridge->openConnections() == 0, "an answered connection is closed");
    return 0;
}
