// Host mode: what a browser writes to the program's standard input, each
// message a 4-byte little-endian length and that many bytes of JSON. The
// first input byte says whether the program is running (its socket served by
// the real server on a thread of its own) or not; the rest is the browser's
// side of the pipe. Whatever comes, the host must end with 0 or 1 and write
// only whole frames, each holding one JSON value.

#include "link/Bridge.h"
#include "link/NativeHost.h"
#include "platform/posix/PollLoop.h"
#include "tests/fuzz/FuzzKit.h"

#include <cstdlib>
#include <future>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace tesk;

namespace {

// The running program's socket server on its own loop and thread.
class Program {
public:
    Program() {
        auto folder = fuzz::scratchFolder() / "host";
        path = (folder / "run" / "extension.sock").string();
        std::promise<bool> started;
        auto ready = started.get_future();
        thread_ = std::thread([this, folder, &started] {
            Bridge::Options options;
            options.socketPath = path;
            options.home = (folder / "home").string();
            options.peers = {Bridge::path(::getpid()).value_or("")};
            Bridge bridge(loop_, options);
            bridge.voice = [](std::optional<nlohmann::json> set, auto done) { done(set); };
            started.set_value(bridge.start());
            loop_.run();
        });
        fuzz::require(ready.get(), "the program's socket is served");
    }
    ~Program() {
        loop_.quit();
        thread_.join();
    }

    std::string path;

private:
    platform::posix::PollLoop loop_;
    std::thread thread_;
};

int memoryFile(std::string_view bytes) {
    int fd = ::memfd_create("host-mode", MFD_CLOEXEC);
    fuzz::require(fd >= 0, "a memory file can be made");
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        fuzz::require(n > 0, "the memory file takes the input");
        done += std::size_t(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string contents(int fd) {
    std::string out;
    ::lseek(fd, 0, SEEK_SET);
    char chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        out.append(chunk, std::size_t(n));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The host's log goes to the scratch folder, not the account's own.
    ::setenv("XDG_STATE_HOME", (fuzz::scratchFolder() / "state").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static Program program;
    NativeHost::Streams streams;
    streams.input = memoryFile(fuzz::bytes(data + 1, size - 1));
    streams.output = memoryFile({});
    streams.socketPath = (data[0] & 1) ? program.path : program.path + ".absent";
    streams.parentPath = "/usr/lib/firefox/firefox";
    int status = NativeHost::relay(streams);
    fuzz::require(status == 0 || status == 1, "the host ends with 0 or 1");

    auto written = contents(streams.output);
    ::close(streams.input);
    ::close(streams.output);
    for (std::size_t at = 0; at < written.size();) {
        fuzz::require(written.size() - at >= 4, "a frame has its whole length");
        auto p = reinterpret_cast<const unsigned char*>(written.data() + at);
        std::size_t n = p[0] | (p[1] << 8) | (p[2] << 16) | (std::size_t(p[3]) << 24);
        at += 4;
        fuzz::require(written.size() - at >= n, "a frame has all its bytes");
        auto reply = nlohmann::json::parse(written.substr(at, n), nullptr, false);
        fuzz::require(!reply.is_discarded(), "a frame holds JSON");
        at += n;
    }
    return 0;
}
