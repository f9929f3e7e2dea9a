#pragma once
// The pacing of screen reads: fast while the user is active or the screen
// changes, slower while it stays the same.

#include <cstdint>
#include <limits>
#include <optional>

namespace tesk::app {

struct ScanPace {
    // Current interval between reads: 0.25, 0.5, 1 or 2 seconds.
    double every = 0.25;
    // Media-clock seconds when the last read began.
    double lastScan = -std::numeric_limits<double>::infinity();
    // Media-clock seconds when the user was last seen active.
    double activeAt = -std::numeric_limits<double>::infinity();
    // The screen signature of the last read.
    std::optional<std::uint64_t> last;

    static constexpr double fastest = 0.25;
    static constexpr double slowest = 2.0;
    static constexpr double eager = 1.5; // seconds of reading after a wake
};

} // namespace tesk::app
