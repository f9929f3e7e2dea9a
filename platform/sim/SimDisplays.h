#pragma once
// Displays of the simulated desktop. Tests set the list; every change calls
// the registered callbacks, as a real screen change would.

#include "platform/Displays.h"

#include <vector>

namespace tesk::platform::sim {

class SimDisplays final : public Displays {
public:
    // One display of 1440 × 900 points at scale 2, the primary.
    SimDisplays();

    std::vector<Display> list() const override { return displays_; }
    double primaryHeight() const override;
    void onChange(std::function<void()> callback) override {
        callbacks_.push_back(std::move(callback));
    }

    // Test controls.
    // Replaces the list (primary first) and tells every listener.
    void set(std::vector<Display> displays);
    // A display placed in screen coordinates (top-left origin, y downward);
    // its window-system frame is derived from the primary's height.
    static Display make(std::uint32_t id, Rect screenFrame, double scale, bool primary,
                        double primaryHeight);
    // The usual arrangement for tests: a primary of 1440 × 900 at scale 2
    // and, to its right, a taller 1920 × 1200 display at scale 1.
    static std::vector<Display> twoDisplays();

private:
    std::vector<Display> displays_;
    std::vector<std::function<void()>> callbacks_;
};

} // namespace tesk::platform::sim
