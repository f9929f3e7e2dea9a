// 10,000 sequential "extension" requests from a browser's side of the host
// mode to the socket server and back: one host process (started by a
// stand-in browser, as a browser starts it), the server on its own loop.
// Reports the round trip's p50 and p99 and the requests per second.

#include "link/Bridge.h"
#include "platform/posix/PollLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// One host process stays up for the whole run, and the benchmark sends it framed requests over a
// pair of pipes, reading each reply in full before writing the next, so one message is in flight
// at a time. The server's thread reports through an atomic whether it is listening, and the host
// is spawned after that. Teardown follows the chain backwards: closing the host's input, waiting
// for its exit, stopping the loop, joining the thread and deleting the folder.
extern char** environ;

namespace {

using namespace tesk;

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A pipe may deliver a frame in pieces, so reading resumes at `done`. `read` returns 0 once the
// last write end is closed, so a host that exits gives false here instead of a wait without end.
bool readExactly(int fd, char* into, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        auto n = ::read(fd, into + done, size - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The length goes first as four bytes, lowest byte first, whatever the machine's own byte order:
// 300 bytes is 0x012C, sent as 2C 01 00 00.
std::string frame(const std::string& message) {
    auto n = static_cast<std::uint32_t>(message.size());
    std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                    static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    return out + message;
}

void HostRoundTrip(benchmark::State& state) {
    // Writing to a pipe whose reader has exited would otherwise kill the benchmark; with the
    // signal ignored, `write` returns -1 and `writeAll` gives false.
    std::signal(SIGPIPE, SIG_IGN);
    char name[] = "/tmp/tesk-bench-XXXXXX";
    std::string root = ::mkdtemp(name);
    std::filesystem::create_directories(root + "/run");
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    auto browser = root + "/Google Chrome/browser";
    std::filesystem::create_directories(root + "/Google Chrome");
    std::filesystem::copy_file(TESK_BENCH_BROWSER, browser);
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    auto host = std::filesystem::canonical(TESK_BENCH_HOST).string();

    // The server on its own thread and loop.
    platform::posix::PollLoop loop;
    std::atomic<int> started{0}; // 0 starting, 1 listening, 2 failed
    std::thread server([&] {
        Bridge::Options options;
        options.socketPath = root + "/run/tesk/extension.sock";
        options.peers = {host};
        // The bridge lives on this thread's stack, so it is destroyed here after `run` returns.
        // `loop` belongs to the outer function and outlives it because of the join.
        Bridge bridge(loop, options);
        bridge.account = [] { return Bridge::Account{true, false}; };
        started = bridge.start() ? 1 : 2;
        loop.run();
    });
    while (started == 0)
        std::this_thread::yield();

    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting the spare pipe ends; the copies made on 0 and
    // 1 stay open. If the child held `in[1]` itself, closing ours would not end its input.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string origin = "chrome-extension://kfomfecjmgjpbhabmhhmckdpiolmlpkn/";
    char* argv[] = {browser.data(), host.data(), origin.data(), nullptr};
    pid_t pid = -1;
    ::posix_spawn(&pid, browser.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);

    auto request = frame(R"({"type":"extension","browser":"chrome","on":true})");
    std::vector<double> micros;
    micros.reserve(10000);
    char reply[4096];
    bool ok = started == 1;
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        unsigned char length[4];
        ok = ok && writeAll(in[1], request) &&
             readExactly(out[0], reinterpret_cast<char*>(length), 4);
        std::uint32_t n = length[0] | (length[1] << 8) | (length[2] << 16) | (length[3] << 24);
        // A length of 4096 or more counts as a failure before a byte reaches `reply`.
        ok = ok && n < sizeof reply && readExactly(out[0], reply, n) &&
             std::string(reply, n).find("\"ok\":true") != std::string::npos;
        if (!ok) {
            state.SkipWithError("the round trip failed");
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    ::close(in[1]);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    loop.quit();
    server.join();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);

    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["p50_us"] = micros[micros.size() / 2];
        // With 10,000 sorted samples this is index 9,900, and the median is index 5,000. The
        // multiplication comes first, so the integer division keeps the index below the size.
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
        state.counters["requests_per_s"] = static_cast<double>(micros.size()) / seconds;
    }
}

BENCHMARK(HostRoundTrip)->Iterations(10000)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
