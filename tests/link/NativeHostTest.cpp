/*
 * Tests the native-messaging host, first its two decisions on plain strings (is this a host
 * launch, is the parent a browser), then as a real process. In the process tests a fake browser
 * starts the host and shares its pipes with it, so the test writes frames to the host and reads
 * its replies directly. The host finds the socket and the log through the environment that the
 * fixture sets.
 */
#include "link/NativeHost.h"
#include "link/Bridge.h"
#include "link/Places.h"
#include "tesk/Config.h"
#include "tests/link/LinkTestKit.h"

#include <gtest/gtest.h>

using namespace tesk;
using nlohmann::json;

TEST(NativeHost, RecognisesABrowserLaunch) {
    struct Case {
        std::vector<std::string> args;
        bool host;
    };
    const Case cases[] = {
        {{"/usr/bin/tesk", "chrome-extension://kfomfecjmgjpbhabmhhmckdpiolmlpkn/"}, true},
        {{"/usr/bin/tesk", "/home/u/.mozilla/native-messaging-hosts/x.json",
          build::FirefoxExtensionID},
         true},
        {{"/usr/bin/tesk", "--window", "chrome-extension://x/"}, true},
        {{"/usr/bin/tesk"}, false},
        {{}, false},
        {{"chrome-extension://x/"}, false}, // the program path itself does not count
        {{"/usr/bin/tesk", "tesk://lesson"}, false},
        {{"/usr/bin/tesk", "chrome-extension:/x"}, false},
        {{"/usr/bin/tesk", std::string(build::FirefoxExtensionID) + "x"}, false},
    };
    for (auto& c : cases)
        EXPECT_EQ(NativeHost::isHostLaunch(c.args), c.host) << c.args.size();
}

TEST(NativeHost, KnowsTheBrowsersByTheirExecutables) {
    struct Case {
        std::string parent;
        bool browser;
    };
    // A browser's name as part of another word does not count: neither the folder `chrome-tools`
    // nor the program `chromeless` makes a browser.
    const Case cases[] = {
        {"/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", true},
        {"/Applications/Firefox.app/Contents/MacOS/firefox", true},
        {"/Applications/Arc.app/Contents/MacOS/Arc", true},
        {"/opt/google/chrome/chrome", true},
        {"/usr/lib/chromium/chromium", true},
        {"/opt/microsoft/msedge/msedge", true},
        {"/opt/brave.com/brave/brave", true},
        {"/opt/vivaldi/vivaldi-bin", true},
        {"/usr/lib/x86_64-linux-gnu/opera/opera", true},
        {"/usr/lib/firefox-esr/firefox-esr", true},
        {"/usr/lib/firefox/firefox", true},
        {"/usr/bin/bash", false},
        {"/usr/bin/dash", false},
        {"/home/u/chrome-tools/python3", false},
        {"/usr/bin/chromeless", false},
        {"", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(NativeHost::startedByBrowser(c.parent), c.browser) << c.parent;
}

// The host as a browser starts it: a real process whose parent is a
// program at a browser's path.

namespace {

struct Host : ::testing::Test {
    testkit::TempDir dir;
    std::string host = std::filesystem::canonical(TESK_HOST_TEST).string();
    std::string browser;
    const std::string origin = "chrome-extension://kfomfecjmgjpbhabmhhmckdpiolmlpkn/";

    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN); // writes to a host that has ended
        // Must come before any child is started, since children inherit the environment as it is
        // at that moment.
        testkit::useFolders(dir.path);
        browser = testkit::copyExecutable(TESK_FAKE_BROWSER, dir.path + "/Google Chrome/browser");
    }
    // The parent program receives the host's path and the origin as arguments and runs the host
    // with them. The pid returned is the parent's; the fake browser passes the host's exit status
    // on, so waiting for it tells how the host ended.
    testkit::Child start(const std::string& parent) {
        return testkit::spawn({parent, host, origin});
    }
    std::string log() { return testkit::contents(Places::logPath().value()); }
    // The log's lines without their time stamps.
    std::vector<std::string> logLines() {
        std::vector<std::string> out;
        std::istringstream lines(log());
        for (std::string line; std::getline(lines, line);)
            out.push_back(line.size() > 21 ? line.substr(21) : line);
        return out;
    }
};

} // namespace

TEST_F(Host, RelaysMessagesToTheRunningProgramAndBack) {
    platform::posix::PollLoop loop;
    Bridge::Options options;
    // The host works out the same path from its inherited environment; nothing on its command line
    // names the socket.
    options.socketPath = Places::socketPath().value();
    options.peers = {host};
    Bridge bridge(loop, options);
    bridge.account = [] { return Bridge::Account{true, true}; };
    ASSERT_TRUE(bridge.start());

    auto child = start(browser);
    std::string first, second, big;
    std::uint32_t secondLength = 0;
    // A value `waitExit` cannot return, so a status that was never set differs from a time-out,
    // which gives -1.
    int status = -2;
    // The largest message allowed: 999,999 bytes.
    std::string padded = "{\"type\":\"voice\",\"pad\":\"\"}";
    // Inserts between the last two quotes. The frame around the padding is 25 bytes, so 999974
    // letters bring it to 999999.
    padded.insert(padded.size() - 2, std::string(999999 - padded.size(), 'x'));
    ASSERT_EQ(padded.size(), 999999u);
    // The bridge is served by the loop on this thread, so the blocking reads of the browser's side
    // need a thread of their own. `serveWhile` joins it before returning, which makes the captured
    // results ready to check.
    testkit::serveWhile(loop, [&] {
        testkit::writeAll(child.in, testkit::frame(R"({"type":"extension","browser":"chrome"})"));
        first = testkit::readFrame(child.out);
        testkit::writeAll(child.in, testkit::frame(R"({"type":"voice"})"));
        second = testkit::readFrame(child.out, &secondLength);
        testkit::writeAll(child.in, testkit::frame(padded));
        big = testkit::readFrame(child.out);
        ::close(child.in);
        status = testkit::waitExit(child.pid);
    });
    ::close(child.out);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first.back(), '\n');
    EXPECT_EQ(json::parse(first),
              (json{{"ok", true}, {"app", "tesk"}, {"signedIn", true}, {"anonymous", true}}));
    EXPECT_EQ(second, "{\"ok\":true}");
    EXPECT_EQ(secondLength, 11u);
    EXPECT_EQ(big, "{\"ok\":true}");
    EXPECT_EQ(status, 0);
    // The browser announced itself as "chrome" in the first message; the bridge lists it as
    // "google-chrome".
    EXPECT_EQ(bridge.browsersWithExtension().count("google-chrome"), 1u);
    EXPECT_EQ(log(), "");
}

TEST_F(Host, AnswersNotRunningWhenNothingListens) {
    auto child = start(browser);
    testkit::writeAll(child.in, testkit::frame(R"({"type":"extension","browser":"chrome"})"));
    // Read raw rather than with `readFrame`, so that the length bytes are checked too: 0x11 is 17,
    // the size of `{"running":false}`.
    auto reply = testkit::readSome(child.out, 4 + 17);
    testkit::writeAll(child.in, testkit::frame("[1,2]"));
    auto second = testkit::readFrame(child.out);
    // Too deeply nested to read: its type is unknown, as for malformed JSON.
    testkit::writeAll(child.in, testkit::frame(testkit::deeplyNested(100000)));
    // About 600,000 bytes, well below the largest message allowed, so it is the depth and not the
    // length that is tested here.
    auto third = testkit::readFrame(child.out);
    ::close(child.in);
    EXPECT_EQ(testkit::waitExit(child.pid), 0);
    ::close(child.out);
    EXPECT_EQ(reply, std::string("\x11\0\0\0", 4) + "{\"running\":false}");
    EXPECT_EQ(second, "{\"running\":false}");
    EXPECT_EQ(third, "{\"running\":false}");
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"extension: Tesk isn't running", "?: Tesk isn't running",
                                        "?: Tesk isn't running"}));
}

// The `exit $?` after the command keeps the shell alive as the parent; a shell may otherwise
// replace itself with its last command. It also hands on the host's status.
TEST_F(Host, RefusesAParentThatIsNoBrowser) {
    // Started from a shell: the shell is the parent.
    auto child = testkit::spawn({"/bin/sh", "-c", "\"$0\" \"$1\"; exit $?", host, origin});
    testkit::writeAll(child.in, testkit::frame(R"({"type":"voice"})"));
    ::close(child.in);
    EXPECT_EQ(testkit::waitExit(child.pid), 1);
    EXPECT_EQ(testkit::readAll(child.out, 1), "") << "nothing written to the browser";
    ::close(child.out);
    // The log names the parent's resolved executable, so a `/bin/sh` that links to another shell
    // appears under that shell's path.
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{"refused: started by " +
                                        std::filesystem::canonical("/bin/sh").string()}));
}

TEST_F(Host, EndsOnALengthOutOfRange) {
    // A browser known by its Linux executable name this time.
    auto chromium = testkit::copyExecutable(TESK_FAKE_BROWSER, dir.path + "/lib/chromium/chromium");
    // The two values just outside the allowed range of 1 to 999,999.
    for (std::uint32_t length : {0u, 1000000u}) {
        auto child = start(chromium);
        // Little-endian, lowest byte first: 1000000 is 0x0F4240 and gives 40 42 0F 00. Both
        // lengths fit in 24 bits, hence the constant last byte.
        std::string prefix{static_cast<char>(length & 0xFF),
                           static_cast<char>((length >> 8) & 0xFF),
                           static_cast<char>((length >> 16) & 0xFF), 0};
        testkit::writeAll(child.in, prefix + "{}");
        // The input is still open here and holds only two bytes after the prefix, so the host must
        // end because of the length itself, without waiting for the body or the end of input.
        EXPECT_EQ(testkit::waitExit(child.pid), 1) << length;
        EXPECT_EQ(testkit::readAll(child.out, 1), "");
        ::close(child.in);
        ::close(child.out);
    }
    EXPECT_EQ(log(), "");
}

TEST_F(Host, WithoutHostArgumentsTheApplicationStarts) {
    auto child = testkit::spawn({browser, host, "--new-window"});
    ::close(child.in);
    EXPECT_EQ(testkit::waitExit(child.pid), 3);
    ::close(child.out);
}
