#pragma once
// The displays seam: the screen list with frames and backing scales, and
// notification when it changes.

#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tesk::platform {

struct Display {
    std::uint32_t id = 0;
    // The display's frame in window-system coordinates: origin at the
    // bottom-left of the primary display, y upward.
    Rect frame;
    // The same area in screen (accessibility) coordinates: origin at the
    // top-left of the primary display, y downward.
    Rect screenFrame;
    double backingScale = 1.0; // pixels per point
    bool primary = false;

    bool operator==(const Display&) const = default;
};

class Displays {
public:
    virtual ~Displays() = default;
    // The displays, primary first.
    virtual std::vector<Display> list() const = 0;
    // The height of the primary display (for flipping between the two
    // coordinate systems).
    virtual double primaryHeight() const = 0;
    // Called on the main thread whenever the list changes.
    virtual void onChange(std::function<void()> callback) = 0;
};

} // namespace tesk::platform
