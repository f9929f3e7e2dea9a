#pragma once
// A main loop that really waits: timers on the monotonic clock, watched
// descriptors through poll(2), work posted from any thread. It serves the
// processes that need no desktop (the link's tests, benchmarks and helpers);
// the desktop back-end brings its own loop.

#include "platform/Loop.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tesk::platform::posix {

class PollLoop final : public Loop {
public:
    PollLoop();
    ~PollLoop() override;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    double mediaTime() const override;
    std::chrono::system_clock::time_point now() const override;
    LocalDate today() const override;

    void post(std::function<void()> work) override;
    TimerId after(double seconds, std::function<void()> work) override;
    TimerId every(double interval, double tolerance, std::function<void()> work) override;
    void cancel(TimerId timer) override;
    WatchId watch(int fd, Ready ready, std::function<void()> onReady) override;
    void unwatch(WatchId watch) override;
    void background(std::function<void()> work) override;
    void run() override;
    // Safe to call from any thread.
    void quit() override;

private:
    struct Timer {
        double due = 0;
        double interval = 0;
        bool repeats = false;
        std::function<void()> work;
    };
    struct Watch {
        int fd = -1;
        Ready ready = Ready::read;
        std::function<void()> onReady;
    };
    bool runPosted();
    bool runDueTimer();
    void wake();

    int wakeFd_ = -1;
    std::mutex postMutex_;
    std::deque<std::function<void()>> posted_;
    std::map<TimerId, Timer> timers_;
    std::map<WatchId, Watch> watches_;
    std::vector<std::thread> workers_;
    std::atomic<bool> quit_{false};
    std::uint64_t nextId_ = 1;
};

} // namespace tesk::platform::posix
