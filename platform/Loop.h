#pragma once
// The loop and clocks seam: everything in Tesk runs on one main thread, and
// all time and thread hops go through here. The simulated loop has virtual
// time so that pacing, fades and time-outs are tested instantly.

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>

namespace tesk::platform {

// A local calendar date.
struct LocalDate {
    int year = 1970;
    int month = 1; // 1…12
    int day = 1;   // 1…31

    bool operator==(const LocalDate&) const = default;
    // "yyyy-MM-dd"
    std::string text() const {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
        return buf;
    }
};

using TimerId = std::uint64_t;
using WatchId = std::uint64_t;

class Loop {
public:
    virtual ~Loop() = default;

    // Monotonic seconds, for intervals (pacing, fades, throttling).
    virtual double mediaTime() const = 0;
    // Wall clock, for day counts, reports and the log.
    virtual std::chrono::system_clock::time_point now() const = 0;
    // Today's date in the local time zone.
    virtual LocalDate today() const = 0;

    // Runs `work` on the main thread soon, after what is already queued.
    // Safe to call from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` once after `seconds`.
    virtual TimerId after(double seconds, std::function<void()> work) = 0;
    // Runs `work` every `interval` seconds; the loop may delay a firing by up
    // to `tolerance` to save power.
    virtual TimerId every(double interval, double tolerance, std::function<void()> work) = 0;
    virtual void cancel(TimerId timer) = 0;

    enum class Ready { read, write };
    // Calls `onReady` on the main thread whenever `fd` is ready.
    virtual WatchId watch(int fd, Ready ready, std::function<void()> onReady) = 0;
    virtual void unwatch(WatchId watch) = 0;

    // Runs `work` off the main thread; it comes back with post().
    virtual void background(std::function<void()> work) = 0;

    // Runs the loop until quit().
    virtual void run() = 0;
    virtual void quit() = 0;
};

} // namespace tesk::platform
