#pragma once
// A child process for the desktop tests, talked to by lines over its
// standard input and output. Stopped by its pid when the object goes:
// TERM, then KILL if it has not ended within two seconds.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tesk::test {

class TestProcess {
public:
    // Starts args[0] (searched in PATH when it has no slash) with the rest as
    // its arguments; absent when it cannot be started.
    static std::unique_ptr<TestProcess> start(const std::vector<std::string>& args);
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The next line of its output, without the line feed; absent at the end
    // of its output or when `timeout` passes first.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    bool writeLine(const std::string& line);
    // Stops it (see above); returns its wait status.
    int stop();

private:
    TestProcess() = default;
    pid_t pid_ = -1;
    int in_ = -1;  // its standard input
    int out_ = -1; // its standard output
    std::string buffered_;
    bool stopped_ = false;
    int status_ = 0;
};

} // namespace tesk::test
