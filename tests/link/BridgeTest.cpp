/*
 * Checks the Bridge that a browser extension talks to, first as a plain request handler and then
 * as a server on a Unix domain socket. The first tests hand JSON to handle() and collect the
 * replies, with hooks such as ask, handoff and voice replaced by lambdas that record their
 * arguments and answer as the test decides. The later ones call start(), connect as clients and
 * compare the reply lines byte for byte or as parsed JSON. Hooks are set before the request that
 * needs them. Time limits run either on a simulated loop, where seconds pass at once, or on a real
 * polling loop with short limits.
 */
#include "link/Bridge.h"
#include "platform/sim/SimLoop.h"
#include "tests/link/LinkTestKit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace tesk;
using nlohmann::json;

namespace {

// The identifiers that one report from "chrome" stands for. A report from "firefox" adds three
// more, which is where the 6 in the first test comes from.
const std::set<std::string> chrome{"google-chrome", "google-chrome-beta", "google-chrome-unstable"};

// Passes requests straight to handle(), without start() or a socket. Time stands still unless a
// test calls loop.advance().
struct Handled : ::testing::Test {
    platform::sim::SimLoop loop;
    // Declared after the loop it is built on, so it is constructed later and destroyed earlier
    // than the loop.
    Bridge bridge{loop, Bridge::Options{}};
    // Every reply in order. Its size tells a request that is still waiting from one that was
    // answered, and one answer from two.
    std::vector<json> replies;

    void send(const json& request) {
        bridge.handle(request, [this](json r) { replies.push_back(std::move(r)); });
    }
    // Gives a null value when nothing was answered, so a comparison fails cleanly; back() on an
    // empty vector would be undefined behaviour.
    json last() { return replies.empty() ? json() : replies.back(); }
};

} // namespace

TEST_F(Handled, ExtensionReportsKeepBrowsersLiveFor90Seconds) {
    bridge.account = [] { return Bridge::Account{true, false}; };
    send({{"type", "extension"}, {"browser", "chrome"}});
    EXPECT_EQ(last(),
              (json{{"ok", true}, {"app", "tesk"}, {"signedIn", true}, {"anonymous", false}}));
    // The second report starts the 90 seconds again. It comes at 60 s, so the browser is still
    // listed at 149 s, long after the first report alone would have lapsed, and is gone at 150 s.
    loop.advance(60);
    send({{"type", "extension"}, {"browser", "chrome"}, {"on", true}});
    loop.advance(89);
    EXPECT_EQ(bridge.browsersWithExtension(), chrome);
    loop.advance(1);
    EXPECT_TRUE(bridge.browsersWithExtension().empty());

    // Without an "on" field the report counts as on.
    send({{"type", "extension"}, {"browser", "firefox"}});
    send({{"type", "extension"}, {"browser", "chrome"}, {"on", "no"}}); // not a Bool: on
    EXPECT_EQ(bridge.browsersWithExtension().size(), 6u);
    // A real false takes the browser off at once, without waiting for the 90 seconds, and leaves
    // Firefox alone.
    send({{"type", "extension"}, {"browser", "chrome"}, {"on", false}});
    EXPECT_EQ(bridge.browsersWithExtension(),
              (std::set<std::string>{"firefox", "firefox-esr", "org.mozilla.firefox"}));
}

TEST_F(Handled, ExtensionWithoutAKnownBrowserIsStillAnswered) {
    // The browser is missing, not in the registry, or not a string. None of these is an error to
    // the client; the report just isn't recorded. Both account fields are false because no account
    // hook is set.
    for (auto request :
         {json{{"type", "extension"}}, json{{"type", "extension"}, {"browser", "arc"}},
          json{{"type", "extension"}, {"browser", "netscape"}},
          json{{"type", "extension"}, {"browser", 7}}}) {
        send(request);
        EXPECT_EQ(last(),
                  (json{{"ok", true}, {"app", "tesk"}, {"signedIn", false}, {"anonymous", false}}));
    }
    EXPECT_TRUE(bridge.browsersWithExtension().empty());
}

TEST_F(Handled, TeskedWordsReachTheControllerOnlyWhenWellFormed) {
    std::vector<std::pair<std::string, std::vector<std::string>>> seen;
    // Gets the day and the words already checked and converted to strings, so what arrives here is
    // exactly what passed the check.
    bridge.tesked = [&](auto& day, auto& words) { seen.push_back({day, words}); };
    send({{"type", "extension"}, {"tesked", {{"day", "2026-03-02"}, {"words", {"tea", "rain"}}}}});
    // One element that isn't a string drops the whole list: "tea" isn't passed on by itself.
    send({{"type", "extension"}, {"tesked", {{"day", "2026-03-02"}, {"words", {"tea", 3}}}}});
    send({{"type", "extension"}, {"tesked", {{"day", 5}, {"words", json::array()}}}});
    // A missing day is treated like one of the wrong type.
    send({{"type", "extension"}, {"tesked", {{"words", {"tea"}}}}});
    send({{"type", "extension"}, {"tesked", "tea"}});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "2026-03-02");
    EXPECT_EQ(seen[0].second, (std::vector<std::string>{"tea", "rain"}));
    // Malformed words don't cost the client its answer: all five requests got one.
    EXPECT_EQ(replies.size(), 5u);
}

TEST_F(Handled, LinkAsksTheUserThenHandsOff) {
    std::vector<std::vector<std::string>> asked;
    // Keeps the callback after ask has returned, so the test can play the user's answer at a later
    // moment.
    std::function<void(bool)> decide;
    bridge.ask = [&](auto& title, auto& text, auto& yes, auto& no, auto done) {
        asked.push_back({title, text, yes, no});
        decide = done;
    };
    std::optional<std::string> code, message;
    // Reads code and message by reference when it is called, so each case below sets them before
    // it lets the user allow the link.
    bridge.handoff = [&](auto done) { done(code, message); };

    // The browser is matched without regard to letter case, and the question shows the registry's
    // own spelling, "Microsoft Edge".
    send({{"type", "link"}, {"browser", "microsoft EDGE"}});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              (std::vector<std::string>{
                  "Sign in the Tesk extension?",
                  "The Tesk extension in Microsoft Edge asks to sign in to the account "
                  "Tesk uses on this Mac. It gets its own sign-in, so it tesks your words "
                  "on the pages you read.",
                  "Allow", "Don't allow"}));
    EXPECT_TRUE(replies.empty()) << "the client waits while the user decides";
    decide(false);
    EXPECT_EQ(last(), (json{{"ok", false}, {"message", "Not allowed in Tesk on this Mac."}}));
    decide(true); // a second answer changes nothing
    EXPECT_EQ(replies.size(), 1u);

    struct Case {
        std::optional<std::string> code, message;
        json reply;
    };
    // The three results of a handoff: a code makes the link succeed, a message alone is passed on
    // as the reason for the failure, and neither gives a general message, so the client isn't left
    // without a reason.
    const Case cases[] = {
        {"c0de", std::nullopt, {{"ok", true}, {"code", "c0de"}}},
        {std::nullopt, "Sign in first.", {{"ok", false}, {"message", "Sign in first."}}},
        {std::nullopt,
         std::nullopt,
         {{"ok", false}, {"message", "Tesk on this Mac couldn't link right now."}}},
    };
    for (auto& c : cases) {
        code = c.code;
        message = c.message;
        // A browser that isn't a string doesn't stop the link; the question then says "Your
        // Browser". Each request asks again, so decide is replaced before it is called below.
        send({{"type", "link"}, {"browser", 3}});
        EXPECT_NE(asked.back()[1].find(" in Your Browser asks "), std::string::npos);
        decide(true);
        EXPECT_EQ(last(), c.reply);
    }
}

TEST_F(Handled, VoiceAndUnknownRequests) {
    std::vector<std::optional<json>> sets;
    std::optional<json> profile;
    // Records what the bridge made of "set" and answers with whatever profile holds at that
    // moment. While that is empty, the reply has no "profile" key.
    bridge.voice = [&](std::optional<json> set, auto done) {
        sets.push_back(set);
        done(profile);
    };
    send({{"type", "voice"}, {"set", {{"low", 90}}}});
    EXPECT_EQ(last(), (json{{"ok", true}}));
    profile = json{{"low", 90}, {"median", 120}, {"high", 200}};
    // "loud" isn't an object, so the hook is still called but with no value. The request then acts
    // as a plain question for the profile.
    send({{"type", "voice"}, {"set", "loud"}});
    EXPECT_EQ(last(), (json{{"ok", true}, {"profile", *profile}}));
    EXPECT_EQ(sets, (std::vector<std::optional<json>>{json{{"low", 90}}, std::nullopt}));

    // No type, an unknown type, a type that isn't a string, and a known one with a capital letter:
    // types are compared exactly, unlike browser names.
    for (auto request : {json::object(), json{{"type", "hello"}}, json{{"type", 1}},
                         json{{"type", "Extension"}}}) {
        send(request);
        EXPECT_EQ(last(), (json{{"ok", false}, {"message", "unknown"}}));
    }
}

TEST_F(Handled, AProfileNestedTooDeeplyIsLeftOutOfTheReply) {
    json deep = json::object();
    // Points at the innermost object, so each step adds one level in place. Wrapping the value
    // from the outside would have to move or copy it each time.
    json* at = &deep;
    for (int i = 0; i < 100000; ++i)
        at = &((*at)["a"] = json::object());
    // Copying a JSON value recurses once per level, and 100000 levels could exhaust the stack, so
    // the value is moved into the callback.
    bridge.voice = [&](auto, auto done) { done(std::move(deep)); }; // no copy of it here
    send({{"type", "voice"}});
    // The profile is dropped but the request still succeeds, so the client isn't left waiting.
    EXPECT_EQ(last(), (json{{"ok", true}}));
}

// Real sockets from here on.

namespace {

// Gives the socket tests a folder of their own. Each test builds its Bridge in its own body,
// because the options differ, and that also destroys the bridge before the loop and the folder.
struct Served : ::testing::Test {
    testkit::TempDir dir;
    platform::posix::PollLoop loop;
    std::string socket = dir.path + "/run/tesk/extension.sock";

    // Clients connect from this same process or a fork of it, so by default the accepted peer is
    // the test's own executable. The value of socket is read at the time of the call.
    Bridge::Options options(std::vector<std::string> peers = {Bridge::path(::getpid()).value()}) {
        Bridge::Options o;
        o.socketPath = socket;
        o.peers = std::move(peers);
        o.home = dir.path + "/home";
        // Short, so that a test which waits for the read time-out on the real clock ends soon.
        o.readIdle = 0.5;
        return o;
    }
    void SetUp() override { std::signal(SIGPIPE, SIG_DFL); } // a stray SIGPIPE ends the test
};

// Made with dump() so that it matches the wire exactly: keys come out sorted, "message" before
// "ok", and a newline ends the line.
const std::string unknownLine = json{{"ok", false}, {"message", "unknown"}}.dump() + "\n";

} // namespace

TEST_F(Served, StartsOverAStaleFileWithPrivateModes) {
    std::filesystem::create_directories(dir.path + "/run/tesk");
    // A plain file in the socket's place. Binding to a path that exists fails, so start() can
    // succeed only if this is cleared away first.
    std::ofstream(socket) << "left by an earlier run";
    Bridge bridge(loop, options());
    ASSERT_TRUE(bridge.start());
    struct stat st {};
    ASSERT_EQ(::stat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The folder was there before start(), with the mode the umask allowed, so 0700 has to hold
    // for an existing folder as well as a new one.
    ASSERT_EQ(::stat((dir.path + "/run/tesk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Served, AnswersOneLinePerConnection) {
    Bridge bridge(loop, options());
    ASSERT_TRUE(bridge.start());
    std::string hello, voice, halfClosed, big;
    // The clients block while they wait for a reply, so they run inside serveWhile, which keeps
    // the loop serving. The results are checked afterwards.
    testkit::serveWhile(loop, [&] {
        hello = testkit::exchange(socket, "hello\n");
        voice = testkit::exchange(socket, "{\"type\":\"voice\"}\n");
        // A client that closes its writing side without a newline.
        int fd = testkit::connectTo(socket);
        // Shutting down the writing side marks the end of the request in place of a newline, while
        // the reading side stays open for the reply.
        std::string request = "{\"type\":\"extension\"}";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        halfClosed = testkit::readAll(fd);
        ::close(fd);
        // More than 1 MiB without a newline: read up to the limit, then answered.
        big =
            testkit::exchange(socket, "{\"type\":\"voice\",\"pad\":\"" + std::string(1100000, 'x'));
    });
    EXPECT_EQ(hello, unknownLine);
    EXPECT_EQ(voice, "{\"ok\":true}\n");
    ASSERT_FALSE(halfClosed.empty());
    EXPECT_EQ(json::parse(halfClosed),
              (json{{"ok", true}, {"app", "tesk"}, {"signedIn", false}, {"anonymous", false}}));
    EXPECT_EQ(halfClosed.back(), '\n');
    // 1100000 characters exceed the limit of 1048576, so the JSON string is cut before its closing
    // quote and can't be parsed.
    EXPECT_EQ(big, unknownLine);
    EXPECT_EQ(bridge.openConnections(), 0u);
}

TEST_F(Served, ARequestNestedTooDeeplyIsAnsweredAsMalformed) {
    Bridge bridge(loop, options());
    int sets = 0;
    bridge.voice = [&](auto set, auto done) {
        // Counts the calls that carried a set. The final 1 shows that the shallow request does
        // carry one, so the deep one was refused for its depth and not for its form.
        sets += set.has_value();
        done(std::nullopt);
    };
    ASSERT_TRUE(bridge.start());
    std::string deep, shallow;
    testkit::serveWhile(loop, [&] {
        deep = testkit::exchange(socket, testkit::deeplyNested(80000) + "\n");
        shallow = testkit::exchange(socket, testkit::deeplyNested(40) + "\n");
    });
    EXPECT_EQ(deep, unknownLine);
    EXPECT_EQ(shallow, "{\"ok\":true}\n");
    EXPECT_EQ(sets, 1);
}

TEST_F(Served, OtherExecutablesAreDisconnectedWithoutAReply) {
    // The paths listed here don't include the running test, so its connection is turned away
    // before the request counts.
    Bridge bridge(loop, options({"/usr/lib/tesk/tesk", dir.path + "/tesk-extension"}));
    ASSERT_TRUE(bridge.start());
    // Differs from the empty string expected below, so an exchange that never ran can't pass for a
    // disconnection.
    std::string reply = "unset";
    testkit::serveWhile(loop, [&] { reply = testkit::exchange(socket, "{\"type\":\"voice\"}\n"); });
    EXPECT_EQ(reply, "");
    EXPECT_EQ(bridge.openConnections(), 0u);
}

TEST_F(Served, APeerRunAsAnotherUserIsDisconnected) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
    Bridge bridge(loop, options());
    ASSERT_TRUE(bridge.start());
    // Any user may reach the socket now: only the peer check stands between.
    for (auto folder : {dir.path, dir.path + "/run", dir.path + "/run/tesk"})
        ::chmod(folder.c_str(), 0755);
    ::chmod(socket.c_str(), 0666);
    // The same executable, so only the user differs.
    pid_t pid = ::fork();
    // The child leaves through _exit, so it doesn't run the test framework's exit work a second
    // time. Its exit code says how far it got.
    if (pid == 0) {
        // The group has to change first: once the user is no longer root, setgid would be refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        int fd = testkit::connectTo(socket);
        // A failed connection would also give an empty reply, so it gets its own code and can't be
        // taken for a disconnection by the bridge.
        if (fd < 0) ::_exit(4);
        std::string request = "{\"type\":\"voice\"}\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ::_exit(testkit::readAll(fd, 5).empty() ? 0 : 1);
    }
    int status = -2;
    testkit::serveWhile(loop, [&] { status = testkit::waitExit(pid); });
    EXPECT_EQ(status, 0) << "1: answered, 3: could not change user, 4: could not connect";
}

TEST_F(Served, ASilentClientDoesNotHoldOthers) {
    auto o = options();
    // Longer than the second client's exchange should take. With the fixture's 0.5 s the quiet
    // client might be cut off before the check that it is still waiting.
    o.readIdle = 3;
    Bridge bridge(loop, o);
    ASSERT_TRUE(bridge.start());
    std::string second, silent;
    bool silentStillWaiting = false;
    testkit::serveWhile(loop, [&] {
        int quiet = testkit::connectTo(socket);
        second = testkit::exchange(socket, "{\"type\":\"voice\"}\n");
        // With a time-out of 0, poll returns 0 when there is neither data nor an end of input,
        // which means the connection is open and unanswered.
        pollfd p{quiet, POLLIN, 0};
        silentStillWaiting = ::poll(&p, 1, 0) == 0;
        // The silent one is ended by the read time-out, like an end of input.
        silent = testkit::readAll(quiet);
        ::close(quiet);
    });
    EXPECT_EQ(second, "{\"ok\":true}\n");
    EXPECT_TRUE(silentStillWaiting) << "served while the silent client was still connected";
    EXPECT_EQ(silent, unknownLine);
}

TEST_F(Served, AReplyToAClientThatHasGoneDoesNotEndTheServer) {
    Bridge bridge(loop, options());
    std::function<void(bool)> decide;
    bridge.ask = [&](auto&, auto&, auto&, auto&, auto done) { decide = done; };
    // A code of 1048576 characters is too much to assume that it fits in the socket's buffer in
    // one write.
    bridge.handoff = [](auto done) { done(std::string(1 << 20, 'c'), std::nullopt); };
    ASSERT_TRUE(bridge.start());
    int fd = testkit::connectTo(socket);
    std::string request = "{\"type\":\"link\"}\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(testkit::runUntil(loop, [&] { return bool(decide); }));
    ::close(fd); // gives up before the user decides
    // The client's close goes unnoticed while the user decides, so the connection still counts.
    EXPECT_EQ(bridge.openConnections(), 1u);
    decide(true); // the reply (over 1 MiB) goes to a closed socket
    // Checked without another turn of the loop: the failed write drops the connection within
    // decide() itself.
    EXPECT_EQ(bridge.openConnections(), 0u);

    std::string after;
    testkit::serveWhile(loop, [&] { after = testkit::exchange(socket, "{\"type\":\"voice\"}\n"); });
    EXPECT_EQ(after, "{\"ok\":true}\n");
}

TEST_F(Served, PendingClientsAreClosedWhenTheBridgeGoes) {
    // On the heap, so that the test can destroy the bridge while a client is still waiting.
    auto bridge = std::make_unique<Bridge>(loop, options());
    bool asked = false;
    bridge->ask = [&](auto&, auto&, auto&, auto&, auto) { asked = true; }; // never decides
    ASSERT_TRUE(bridge->start());
    int fd = testkit::connectTo(socket);
    std::string request = "{\"type\":\"link\"}\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(testkit::runUntil(loop, [&] { return asked; }));
    EXPECT_EQ(bridge->openConnections(), 1u);
    bridge.reset();
    // The waiting client gets no made-up answer, just nothing.
    EXPECT_EQ(testkit::readAll(fd, 1), "");
    ::close(fd);
}

namespace {

// Lowers the soft descriptor limit to the lowest free descriptor, so that no
// descriptor can be opened until the limit is restored.
struct NoFreeDescriptors {
    rlimit saved{};
    NoFreeDescriptors() {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        // POSIX hands out the lowest free number, so opening any file reveals it. The descriptor
        // is closed again at once, since only the number is needed.
        int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        rlimit low = saved;
        // The limit is one above the highest number allowed. If the lowest free one is 7, a limit
        // of 7 keeps 0 to 6 usable and refuses 7.
        low.rlim_cur = static_cast<rlim_t>(lowest);
        ::setrlimit(RLIMIT_NOFILE, &low);
    }
    // Only the soft limit was lowered, so putting it back needs no privilege.
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved); }
};

} // namespace

TEST_F(Served, RunningOutOfDescriptorsPausesAcceptingUntilOneFrees) {
    platform::sim::SimLoop sim;
    Bridge bridge(sim, options());
    ASSERT_TRUE(bridge.start());
    // Opened before the limit drops, because the client needs a descriptor too. The kernel
    // completes the connection and holds the request until the bridge accepts it.
    int client = testkit::connectTo(socket);
    ASSERT_GE(client, 0);
    std::string request = "{\"type\":\"voice\"}\n";
    ::send(client, request.data(), request.size(), MSG_NOSIGNAL);
    {
        NoFreeDescriptors full;
        // The pending connection keeps the listener readable: polling it
        // again and again would keep the loop busy for good.
        EXPECT_LT(sim.runUntilIdle(), 100u);
        // Attempts made during these 5 s fail as well, since the limit is still down.
        sim.advance(5);
        EXPECT_EQ(bridge.openConnections(), 0u);
    }
    // The limit is back once the block ends. One more second must be enough to accept the waiting
    // client, read its request and answer it.
    sim.advance(1);
    EXPECT_EQ(testkit::readAll(client, 1), "{\"ok\":true}\n");
    ::close(client);
}

TEST_F(Served, AClientMayTakeItsTimeWhileItSendsButNotForever) {
    platform::sim::SimLoop sim;
    auto o = options();
    // Back to the default in place of the fixture's 0.5 s, as this test is about the real limits.
    // The loop is simulated, so they cost no waiting.
    o.readIdle = Bridge::Options{}.readIdle;
    Bridge bridge(sim, o);
    ASSERT_TRUE(bridge.start());
    auto sendText = [](int fd, const std::string& text) {
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    };
    // True when there is a reply or an end of input to read, without waiting for either.
    auto answered = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    };

    // A piece every 6 s: never silent for long, so it is read to its end.
    int slow = testkit::connectTo(socket);
    // The pieces go out at 0, 6 and 12 s, so the request is complete well within the 30 s allowed
    // for the whole.
    for (std::string piece : {"{\"type\":", "\"voice\"", "}\n"}) {
        sendText(slow, piece);
        sim.advance(6);
    }
    EXPECT_EQ(testkit::readAll(slow, 1), "{\"ok\":true}\n");
    ::close(slow);

    // A byte every 5 s for ever: cut off 30 s after it connected.
    int trickle = testkit::connectTo(socket);
    // The object is left open. Spaces after it keep the client active without ever completing the
    // request.
    sendText(trickle, "{\"type\":\"voice\"");
    // Sends a space at 0, 5, 10, 15, 20 and 25 s, so the silence never reaches the idle limit and
    // only the overall limit can end this client.
    for (int waited = 0; waited < 29; waited += 1) {
        if (waited % 5 == 0) sendText(trickle, " ");
        sim.advance(1);
    }
    EXPECT_FALSE(answered(trickle)) << "still reading after 29 s";
    sendText(trickle, " ");
    // Goes from 29 s to 30.5 s, just past the limit.
    sim.advance(1.5);
    EXPECT_EQ(testkit::readAll(trickle, 1), unknownLine);
    ::close(trickle);
}

TEST_F(Served, APathTooLongForTheAddressIsNotServed) {
    // A Unix socket address holds about a hundred bytes of path, 108 on Linux, so the 120 letters
    // alone are too many. Set before options() is called, which copies it.
    socket = dir.path + "/" + std::string(120, 'd') + "/extension.sock";
    Bridge bridge(loop, options());
    EXPECT_FALSE(bridge.start());
    EXPECT_FALSE(bridge.listening());
}

TEST(BridgePath, NamesTheExecutableOfAProcess) {
    EXPECT_EQ(Bridge::path(::getpid()), std::filesystem::read_symlink("/proc/self/exe").string());
    // Zero and negative numbers don't name a process, so they give no path, not an error.
    EXPECT_EQ(Bridge::path(0), std::nullopt);
    EXPECT_EQ(Bridge::path(-5), std::nullopt);
}
