// The extension relay. The input is the extension's message (the relay
// command's standard input), a NUL, and the bytes the program's socket sends
// back. The message is read as the command reads it, and the reply comes from
// a stand-in server on a thread: it reads one line and answers with those
// bytes. Whatever either side says, the relay answers with JSON that can be
// written out.

#include "extension/Relay.h"
#include "platform/JsonInput.h"
#include "tests/fuzz/FuzzKit.h"

#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace tesk;

namespace {

class StandIn {
public:
    StandIn() {
        path = (fuzz::scratchFolder() / "relay.sock").string();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        fuzz::require(listener_ >= 0 &&
                          ::bind(listener_, reinterpret_cast<const sockaddr*>(&address),
                                 sizeof address) == 0 &&
                          ::listen(listener_, 4) == 0,
                      "the stand-in server listens");
        thread_ = std::thread([this] { serve(); });
    }
    ~StandIn() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    void answerWith(std::string_view reply) {
        std::lock_guard lock(mutex_);
        reply_ = reply;
    }

    std::string path;

private:
    void serve() {
        for (;;) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::string request;
            char chunk[65536];
            while (request.empty() || request.back() != '\n') {
                auto n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                request.append(chunk, std::size_t(n));
            }
            std::string reply;
            {
                std::lock_guard lock(mutex_);
                reply = reply_;
            }
            for (std::size_t done = 0; done < reply.size();) {
                auto n = ::send(fd, reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += std::size_t(n);
            }
            ::close(fd);
        }
    }

    int listener_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::string reply_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StandIn server;
    auto [input, reply] = fuzz::splitAtNul(fuzz::bytes(data, size));
    server.answerWith(reply);

    // As the command reads its standard input: blank is the empty message,
    // anything else must be JSON within the depth bound.
    bool blank = input.find_first_not_of(" \t\r\n") == std::string_view::npos;
    auto message =
        blank ? std::optional(nlohmann::json::object()) : platform::parseJsonInput(input);
    auto answer = extension::notRunning();
    if (message) answer = extension::relay(*message, server.path, 5);
    std::string line;
    try {
        line = answer.dump();
    } catch (const nlohmann::json::exception&) {
        line = extension::notRunning().dump();
    }
    fuzz::require(!line.empty() && line.find('\n') == std::string::npos,
                  "the relay writes one line");
    return 0;
}
