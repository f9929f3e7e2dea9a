#pragma once
// A deterministic loop with virtual time. Nothing runs by itself: tests move
// time with advance() or drain queued work with runUntilIdle(). Watched file
// descriptors are real and are polled (without waiting) at each step, so real
// sockets work on it too. Background work runs on the main thread when
// drained, unless held, so its order is fixed.

#include "platform/Loop.h"

#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace tesk::platform::sim {

class SimLoop final : public Loop {
public:
    SimLoop();

    double mediaTime() const override { return media_; }
    std::chrono::system_clock::time_point now() const override { return wall_; }
    LocalDate today() const override;

    void post(std::function<void()> work) override;
    TimerId after(double seconds, std::function<void()> work) override;
    TimerId every(double interval, double tolerance, std::function<void()> work) override;
    void cancel(TimerId timer) override;
    WatchId watch(int fd, Ready ready, std::function<void()> onReady) override;
    void unwatch(WatchId watch) override;
    void background(std::function<void()> work) override;
    void run() override;
    void quit() override { quit_ = true; }

    // Test controls.
    // Runs posted work, ready descriptors and due timers until nothing is left
    // at the current time. Returns the number of callbacks run.
    std::size_t runUntilIdle();
    // Moves virtual time forward, firing timers in order at their times.
    void advance(double seconds);
    // Sets the wall clock (local time zone given by `utcOffsetSeconds`).
    void setWallClock(std::chrono::system_clock::time_point t, int utcOffsetSeconds = 0);
    // Background work is kept (not run) while held; release runs it.
    void holdBackground(bool hold) { holdBackground_ = hold; }
    std::size_t heldBackgroundCount() const { return held_.size(); }
    void releaseBackground();
    std::size_t timerCount() const { return timers_.size(); }
    bool quitRequested() const { return quit_; }
    // The interval and tolerance a repeating timer was created with.
    struct TimerInfo {
        double interval = 0;
        double tolerance = 0;
        bool repeats = false;
    };
    std::vector<TimerInfo> timers() const;

private:
    struct Timer {
        double due = 0;
        double interval = 0;
        double tolerance = 0;
        bool repeats = false;
        std::function<void()> work;
    };
    struct Watch {
        int fd = -1;
        Ready ready = Ready::read;
        std::function<void()> onReady;
    };
    bool runOneStep();
    bool pollWatches();

    double media_ = 1000.0;
    std::chrono::system_clock::time_point wall_;
    int utcOffset_ = 0;
    std::mutex postMutex_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, Timer> timers_;
    std::map<WatchId, Watch> watches_;
    std::deque<std::function<void()>> held_;
    bool holdBackground_ = false;
    bool quit_ = false;
    std::uint64_t nextId_ = 1;
};

} // namespace tesk::platform::sim
