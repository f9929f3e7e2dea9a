#pragma once
// Helpers for the link's tests with real processes and sockets: a private
// folder, child processes on pipes, a loop served while a client works.

#include "platform/posix/PollLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tesk::testkit {

// A fresh folder under /tmp, removed with everything in it at the end.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/tesk-link-XXXXXX";
        if (::mkdtemp(name)) path = name;
    }
    ~TempDir() {
        if (path.rfind("/tmp/tesk-link-", 0) != 0) return;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Points the XDG folders and the home folder into `root`, for this process
// and the children it starts.
inline void useFolders(const std::string& root) {
    std::filesystem::create_directories(root + "/run");
    std::filesystem::create_directories(root + "/home");
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    ::setenv("HOME", (root + "/home").c_str(), 1);
}

// A copy of an executable at another path (the peer check and the parent
// check look at executable paths).
inline std::string copyExecutable(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(to, std::filesystem::perms::owner_all);
    return to;
}

// A file's bytes; empty when it cannot be read.
inline std::string contents(const std::string& path) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        out.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

struct Child {
    pid_t pid = -1;
    int in = -1;  // the child's standard input
    int out = -1; // the child's standard output
};

inline Child spawn(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return {};
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Child child;
    if (::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    child.in = in[1];
    child.out = out[0];
    return child;
}

inline bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes, or fewer when the input ends or nothing comes
// for `seconds`.
inline std::string readSome(int fd, std::size_t size, double seconds = 10) {
    std::string out;
    char chunk[65536];
    while (out.size() < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) break;
        auto n = ::read(fd, chunk, std::min(sizeof chunk, size - out.size()));
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
}

inline std::string readAll(int fd, double seconds = 10) {
    return readSome(fd, SIZE_MAX, seconds);
}

// The exit status, or -1 when the child does not end within `seconds` (it
// is then killed).
inline int waitExit(pid_t pid, double seconds = 10) {
    for (int i = 0; i < seconds * 100; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// A request whose "set" member nests objects `levels` deep: JSON that a
// recursive reader or writer cannot survive.
inline std::string deeplyNested(std::size_t levels, const std::string& type = "voice") {
    std::string out = "{\"type\":\"" + type + "\",\"set\":";
    for (std::size_t i = 0; i < levels; ++i)
        out += "{\"a\":";
    out += "1";
    out.append(levels, '}');
    return out + "}";
}

// A native-messaging frame: the length (32 bits, little-endian) and the bytes.
inline std::string frame(const std::string& message) {
    auto n = static_cast<std::uint32_t>(message.size());
    std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                    static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    return out + message;
}

// One framed reply from a host's output, without its length; empty when none.
inline std::string readFrame(int fd, std::uint32_t* length = nullptr) {
    auto prefix = readSome(fd, 4);
    if (prefix.size() < 4) return {};
    std::uint32_t n = std::uint32_t(static_cast<unsigned char>(prefix[0])) |
                      (std::uint32_t(static_cast<unsigned char>(prefix[1])) << 8) |
                      (std::uint32_t(static_cast<unsigned char>(prefix[2])) << 16) |
                      (std::uint32_t(static_cast<unsigned char>(prefix[3])) << 24);
    if (length) *length = n;
    return readSome(fd, n);
}

// Runs the loop on this thread while `work` runs on another; returns when
// the work is done.
template <class Work> void serveWhile(platform::posix::PollLoop& loop, Work work) {
    std::thread client([&] {
        work();
        loop.post([&loop] { loop.quit(); });
    });
    loop.run();
    client.join();
}

// Runs the loop until `done` holds (checked every 10 ms) or `seconds` pass.
template <class Done>
bool runUntil(platform::posix::PollLoop& loop, Done done, double seconds = 10) {
    double deadline = loop.mediaTime() + seconds;
    auto timer = loop.every(0.01, 0, [&] {
        if (done() || loop.mediaTime() > deadline) loop.quit();
    });
    if (!done()) loop.run();
    loop.cancel(timer);
    return done();
}

// A plain client: the connected fd, or -1.
inline int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    path.copy(address.sun_path, path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One whole exchange as a client: the bytes sent, everything received until
// the server closes (or `seconds` of silence).
inline std::string exchange(const std::string& path, const std::string& request,
                            double seconds = 10) {
    int fd = connectTo(path);
    if (fd < 0) return "<no connection>";
    std::size_t sent = 0;
    while (sent < request.size()) {
        auto n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    auto reply = readAll(fd, seconds);
    ::close(fd);
    return reply;
}

} // namespace tesk::testkit
