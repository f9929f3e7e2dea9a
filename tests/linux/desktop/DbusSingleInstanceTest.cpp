// One copy at a time, with real processes on a private session bus: the
// first copy owns the channel, later copies find it by name and hand it
// their requests; when the running copy ends, the next one takes over.

#include "tests/linux/TestProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

using tesk::test::TestProcess;
using namespace std::chrono_literals;

namespace {

const char* probe() {
    return std::getenv("TESK_INSTANCE_PROBE");
}

std::unique_ptr<TestProcess> copy(std::vector<std::string> args) {
    args.insert(args.begin(), {probe(), "org.tesk.TeskTest"});
    return TestProcess::start(args);
}

// Runs a later copy to its end; returns its lines.
std::vector<std::string> handOver(std::vector<std::string> args, int* exitCode = nullptr) {
    auto p = copy(std::move(args));
    std::vector<std::string> lines;
    if (!p) return lines;
    while (auto line = p->readLine(10s))
        lines.push_back(*line);
    int status = p->stop();
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return lines;
}

TEST(DbusSingleInstance, LaterCopiesHandTheirRequestsToTheRunningOne) {
    ASSERT_TRUE(probe());
    auto first = copy({});
    ASSERT_TRUE(first);
    auto line = first->readLine(10s);
    ASSERT_TRUE(line);
    std::string primary = "primary " + std::to_string(first->pid());
    ASSERT_EQ(*line, primary);
    std::string other = "other " + std::to_string(first->pid());

    int code = -1;
    EXPECT_EQ(handOver({"open", "tesk://lesson", "tesk://signed-in#code=x&state=1"}, &code),
              (std::vector<std::string>{other, "answered 1"}));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(first->readLine(5s), "open tesk://lesson");
    EXPECT_EQ(first->readLine(5s), "open tesk://signed-in#code=x&state=1");

    EXPECT_EQ(handOver({"activate"}), (std::vector<std::string>{other, "answered 1"}));
    EXPECT_EQ(first->readLine(5s), "activate");

    EXPECT_EQ(handOver({"save", "to be or not"}), (std::vector<std::string>{other, "answered 1"}));
    EXPECT_EQ(first->readLine(5s), "save to be or not");

    // A running copy that dies leaves nothing behind: the next copy runs.
    ::kill(first->pid(), SIGKILL);
    first->stop();
    auto next = copy({});
    ASSERT_TRUE(next);
    auto nextLine = next->readLine(10s);
    ASSERT_TRUE(nextLine);
    EXPECT_EQ(*nextLine, "primary " + std::to_string(next->pid()));
}

} // namespace
