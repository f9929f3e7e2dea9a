#include "extension/Relay.h"
#include "link/Bridge.h"
#include "link/Places.h"
#include "tests/link/LinkTestKit.h"

#include <gtest/gtest.h>

using namespace tesk;
using nlohmann::json;

namespace {

struct Relay : ::testing::Test {
    testkit::TempDir dir;
    std::string relay = std::filesystem::canonical(TESK_EXTENSION).string();
    platform::posix::PollLoop loop;

    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        testkit::useFolders(dir.path);
    }
    std::unique_ptr<Bridge> serve(std::vector<std::string> peers) {
        Bridge::Options options;
        options.socketPath = Places::socketPath().value();
        options.peers = std::move(peers);
        auto bridge = std::make_unique<Bridge>(loop, options);
        bridge->account = [] { return Bridge::Account{false, true}; };
        EXPECT_TRUE(bridge->start());
        return bridge;
    }
    // Runs the relay executable with `input` and returns what it prints.
    std::string run(const std::string& executable, const std::string& input) {
        auto child = testkit::spawn({executable});
        testkit::writeAll(child.in, input);
        ::close(child.in);
        auto out = testkit::readAll(child.out);
        ::close(child.out);
        EXPECT_EQ(testkit::waitExit(child.pid), 0);
        return out;
    }
};

const std::string notRunning = "{\"running\":false}\n";

} // namespace

TEST_F(Relay, RelaysToTheRunningProgram) {
    auto bridge = serve({relay});
    std::string reply, empty, list;
    testkit::serveWhile(loop, [&] {
        reply = run(relay, R"({"type": "extension", "browser": "firefox"})");
        empty = run(relay, ""); // no message: the empty map is sent
        list = run(relay, "[1]");
    });
    const json expected{{"ok", true}, {"app", "tesk"}, {"signedIn", false}, {"anonymous", true}};
    EXPECT_EQ(reply, expected.dump() + "\n");
    EXPECT_EQ(bridge->browsersWithExtension().count("firefox"), 1u);
    EXPECT_EQ(empty, "{\"message\":\"unknown\",\"ok\":false}\n");
    EXPECT_EQ(list, "{\"message\":\"unknown\",\"ok\":false}\n");
}

TEST_F(Relay, EveryFailureAnswersNotRunning) {
    // Nothing listens.
    EXPECT_EQ(run(relay, R"({"type": "extension"})"), notRunning);
    // Not JSON, or neither a map nor a list: nothing is sent.
    EXPECT_EQ(run(relay, "hello"), notRunning);
    EXPECT_EQ(run(relay, "\"text\""), notRunning);
    // Too deeply nested to read counts as not JSON.
    EXPECT_EQ(run(relay, testkit::deeplyNested(100000)), notRunning);

    // A copy of the relay at another path is not one of ours.
    auto bridge = serve({relay});
    auto stranger = testkit::copyExecutable(relay, dir.path + "/elsewhere/tesk-extension");
    std::string reply;
    testkit::serveWhile(loop, [&] { reply = run(stranger, R"({"type": "voice"})"); });
    EXPECT_EQ(reply, notRunning);
}

TEST_F(Relay, GivesUpAfterTheReceiveTimeOut) {
    // A socket that takes the connection and never answers.
    auto path = Places::socketPath().value();
    std::filesystem::create_directories(dir.path + "/run/tesk");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    auto reply = extension::relay(json{{"type", "link"}}, path, 1);
    EXPECT_EQ(reply, extension::notRunning());
    // Take the connection that gave up, so the next one is the next accepted.
    ::close(::accept(server, nullptr, nullptr));

    // An answer that is not JSON counts as no answer; any JSON is passed on.
    for (auto [answer, expected] :
         {std::pair<std::string, json>{"nonsense\n", extension::notRunning()},
          {"[1, 2]\n", json::array({1, 2})},
          {"7", json(7)},
          {testkit::deeplyNested(100000) + "\n", extension::notRunning()}}) {
        std::thread peer([&, answer = answer] {
            int fd = ::accept(server, nullptr, nullptr);
            testkit::readSome(fd, 1, 5);
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(fd);
        });
        EXPECT_EQ(extension::relay(json::object(), path, 5), expected) << answer.substr(0, 20);
        peer.join();
    }
    ::close(server);
    EXPECT_EQ(extension::relay(json::object(), std::nullopt), extension::notRunning());
}
