/*
 * Runs a program as a child with pipes on its standard input and output, and exchanges text with
 * it line by line. start() does all the set-up and returns an object only once the spawn has
 * succeeded, so the other methods begin with a pid and two open descriptors. Output is read in
 * blocks into buffered_, which carries whatever follows a line feed over to the next readLine().
 * stop() ends and reaps the child once and keeps its wait status for later calls.
 */
#include "tests/linux/TestProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tesk::test {

std::unique_ptr<TestProcess> TestProcess::start(const std::vector<std::string>& args) {
    if (args.empty()) return nullptr;
    // A child that ended must give a failed write, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other children; the dup2 actions below make the copies
    // 0 and 1 that this child does keep.
    if (pipe2(in, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies. If out[1] stayed open here, readLine() could never see the end
    // of the output.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return nullptr;
    }
    std::unique_ptr<TestProcess> p(new TestProcess);
    p->pid_ = pid;
    p->in_ = in[1];
    p->out_ = out[0];
    return p;
}

TestProcess::~TestProcess() {
    stop();
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

std::optional<std::string> TestProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Buffered lines come before the deadline check, so even a zero timeout returns one that
        // has already arrived.
        if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        int n = poll(&p, 1, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        char buf[65536];
        ssize_t got = read(out_, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        buffered_.append(buf, std::size_t(got));
    }
}

bool TestProcess::writeLine(const std::string& line) {
    std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(in_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

int TestProcess::stop() {
    if (stopped_ || pid_ <= 0) return status_;
    // Set before the signals, so that a later call cannot signal a reaped pid, which the system
    // may have given to another process.
    stopped_ = true;
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT); // a stopped process only ends once it runs
    for (int i = 0; i < 200; ++i) {
        pid_t r = waitpid(pid_, &status_, WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) return status_;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    return status_;
}

} // namespace tesk::test
