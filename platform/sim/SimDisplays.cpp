/*
 * Keeps the simulated display list, flips screen frames into upward-running window coordinates,
 * and calls listeners once the list is replaced.
 */
#include "platform/sim/SimDisplays.h"

namespace tesk::platform::sim {

SimDisplays::SimDisplays() {
    displays_ = {make(1, {0, 0, 1440, 900}, 2.0, true, 900)};
}

double SimDisplays::primaryHeight() const {
    for (const auto& d : displays_)
        if (d.primary) return d.screenFrame.height;
    return displays_.empty() ? 0 : displays_.front().screenFrame.height;
}

void SimDisplays::set(std::vector<Display> displays) {
    displays_ = std::move(displays);
    // Looping over a copy lets a callback register another listener; the newcomer first hears of
    // the next change.
    auto callbacks = callbacks_;
    for (auto& callback : callbacks)
        callback();
}

Display SimDisplays::make(std::uint32_t id, Rect screenFrame, double scale, bool primary,
                          double primaryHeight) {
    Display d;
    d.id = id;
    d.screenFrame = screenFrame;
    // The second of twoDisplays() ends at y = 1050, so its frame starts at 900 - 1050 = -150.
    d.frame = {screenFrame.x, primaryHeight - screenFrame.maxY(), screenFrame.width,
               screenFrame.height};
    d.backingScale = scale;
    d.primary = primary;
    return d;
}

std::vector<Display> SimDisplays::twoDisplays() {
    return {make(1, {0, 0, 1440, 900}, 2.0, true, 900),
            make(2, {1440, -150, 1920, 1200}, 1.0, false, 900)};
}

} // namespace tesk::platform::sim
