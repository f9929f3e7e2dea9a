#pragma once
// A developer's gauge of how responsive the main loop is: a timer that asks
// to run every 10 ms and measures how late each firing comes. Anything on
// the main thread that blocks (a long scan, a blocking read) shows up as a
// late firing. Once a second the figures are written (whole, by rename) to a
// file as one JSON object:
//   {"samples": N, "maxMs": M, "over20": A, "over50": B, "lastSecondMaxMs": L}
// where samples counts the firings, maxMs is the largest lateness so far,
// over20/over50 count firings later than 20 and 50 ms, and lastSecondMaxMs is
// the largest lateness within the last written second. Only started by the
// --report-lateness developer option; it costs a wake-up every 10 ms.

#include "platform/Loop.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tesk::app {

class LoopLateness {
public:
    struct Figures {
        std::uint64_t samples = 0;
        double maxMs = 0;
        std::uint64_t over20 = 0;
        std::uint64_t over50 = 0;
        double lastSecondMaxMs = 0;
    };

    static constexpr double interval = 0.010;

    LoopLateness(platform::Loop& loop, std::string file);
    ~LoopLateness();
    LoopLateness(const LoopLateness&) = delete;
    LoopLateness& operator=(const LoopLateness&) = delete;

    void start();
    // Takes one firing at loop time `now` (seconds); public for tests.
    void fired(double now);
    const Figures& figures() const { return figures_; }
    // The figures as the file holds them.
    std::string text() const;

private:
    void write();

    platform::Loop& loop_;
    std::string file_;
    std::optional<platform::TimerId> timer_;
    std::optional<double> last_;
    double secondStarted_ = 0;
    double secondMaxMs_ = 0;
    Figures figures_;
};

} // namespace tesk::app
