// The main loop on GLib: order of posted work across threads, timers that
// cancel themselves, descriptor watches, background work coming back to the
// main thread, and the tolerance rule.

#include "platform/linux/desktop/GLibLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using tesk::platform::Loop;
using tesk::platform::linuxdesktop::GLibLoop;

namespace {

// Runs the loop with a safety net: a stuck test ends after `limit` seconds.
void runFor(GLibLoop& loop, double limit = 5) {
    bool timedOut = false;
    auto guard = loop.after(limit, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.run();
    // The guard holds references to this call's timedOut, so it must not outlive the call: left
    // pending, it would write to a dead variable once the loop ran again.
    loop.cancel(guard);
    EXPECT_FALSE(timedOut) << "the loop did not quit by itself";
}

TEST(GLibLoop, PostedWorkFromManyThreadsKeepsEachThreadsOrder) {
    GLibLoop loop;
    constexpr int threads = 4, each = 200;
    std::vector<std::vector<int>> seen(threads);
    // Plain counters and vectors need no lock: the posting threads only call post(), and the
    // callbacks that touch these run on the thread inside run().
    int total = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < each; ++i)
                loop.post([&, t, i] {
                    seen[t].push_back(i);
                    // The quit waits for callback number 4 × 200 = 800, so by then each thread has
                    // made its last post.
                    if (++total == threads * each) loop.quit();
                });
        });
    runFor(loop);
    // Joining comes before the assertions, because a failed ASSERT returns at once and destroying
    // a joinable std::thread ends the process.
    for (auto& p : posters)
        p.join();
    for (auto& s : seen) {
        ASSERT_EQ(s.size(), std::size_t(each));
        for (int i = 0; i < each; ++i)
            EXPECT_EQ(s[i], i);
    }
}

TEST(GLibLoop, WorkPostedWhileDrainingRunsAfterWhatWasQueued) {
    GLibLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        // Runs while 2 is already queued, so this goes behind it. If nested work jumped the queue,
        // 3 would land before 2.
        loop.post([&] {
            order.push_back(3);
            loop.quit();
        });
    });
    loop.post([&] { order.push_back(2); });
    runFor(loop);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(GLibLoop, TimersFireAndCancelInsideTheirOwnCallback) {
    GLibLoop loop;
    int repeats = 0, cancelledOnce = 0, onceAfterFiring = 0;
    // Declared ahead of the call so the callback can capture it by reference; the id is filled in
    // by the time the timer first fires.
    tesk::platform::TimerId every = 0;
    every = loop.every(0.01, 0, [&] {
        if (++repeats == 3) loop.cancel(every);
    });
    auto never = loop.after(0.02, [&] { ++cancelledOnce; });
    loop.cancel(never);
    tesk::platform::TimerId once = 0;
    once = loop.after(0.005, [&] {
        ++onceAfterFiring;
        loop.cancel(once); // already spent: harmless
    });
    double start = loop.mediaTime();
    // A tenth of a second leaves room for about ten ticks of 0.01 s, so a cancel that failed at
    // the third would show as more than 3 repeats.
    loop.after(0.1, [&] { loop.quit(); });
    runFor(loop);
    EXPECT_EQ(repeats, 3);
    EXPECT_EQ(cancelledOnce, 0);
    EXPECT_EQ(onceAfterFiring, 1);
    EXPECT_GE(loop.mediaTime() - start, 0.095);
}

TEST(GLibLoop, ToleranceGroupsOnlyWholeSecondTimers) {
    struct Case {
        double interval, tolerance;
        bool coarse;
    };
    // Coarse needs both a whole-second interval and some tolerance: 5 with 0 stays exact, and so
    // does 1.5 with 1, although its tolerance is generous.
    for (auto c : {Case{0.25, 0.05, false}, Case{5, 0, false}, Case{5, 1, true},
                   Case{1.5, 1, false}, Case{1, 2, true}}) {
        GLibLoop loop;
        auto id = loop.every(c.interval, c.tolerance, [] {});
        EXPECT_EQ(loop.lastTimerCoarse(), c.coarse) << c.interval << " / " << c.tolerance;
        loop.cancel(id);
    }
}

TEST(GLibLoop, WatchSeesDataAndHangUp) {
    GLibLoop loop;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::string got;
    bool ended = false;
    tesk::platform::WatchId watch = 0;
    watch = loop.watch(fds[0], Loop::Ready::read, [&] {
        char buf[16];
        auto n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            got.append(buf, std::size_t(n));
            // Closing the only write end makes the next read return 0, which brings the callback
            // back for the hang-up branch.
            if (got == "ab") close(fds[1]);
            return;
        }
        ended = true;
        // The watch goes before fds[0] is closed below, so the loop never polls a closed
        // descriptor.
        loop.unwatch(watch);
        loop.quit();
    });
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    runFor(loop);
    close(fds[0]);
    EXPECT_EQ(got, "ab");
    EXPECT_TRUE(ended);
}

TEST(GLibLoop, BackgroundWorkComesBackOnTheMainThread) {
    GLibLoop loop;
    auto main = std::this_thread::get_id();
    std::vector<std::thread::id> workers;
    int back = 0;
    for (int i = 0; i < 6; ++i)
        loop.background([&] {
            auto here = std::this_thread::get_id();
            // The worker's id is copied, since its local is gone when this runs. The shared vector
            // and counter are touched only here, on the main thread.
            loop.post([&, here] {
                EXPECT_EQ(std::this_thread::get_id(), main);
                workers.push_back(here);
                if (++back == 6) loop.quit();
            });
        });
    runFor(loop);
    ASSERT_EQ(workers.size(), 6u);
    for (auto id : workers)
        EXPECT_NE(id, main);
}

TEST(GLibLoop, DestroyedLoopDropsWhatWaits) {
    int ran = 0;
    {
        GLibLoop loop;
        loop.after(0, [&] { ++ran; });
        loop.every(0.001, 0, [&] { ++ran; });
        loop.post([&] { ++ran; });
    }
    // A later loop on the same context must not run the old callbacks.
    GLibLoop loop;
    // Fifty milliseconds is ample for leftover timers of 0 and 1 ms to fire, so a count of 0 means
    // they were really removed.
    loop.after(0.05, [&] { loop.quit(); });
    runFor(loop);
    EXPECT_EQ(ran, 0);
}

} // namespace
