#pragma once
// The overlay windows seam: one transparent, borderless window per display
// that floats above the windows of other applications and shows a display
// list. It lets the mouse through unless told to accept it.

#include "platform/Colour.h"
#include "platform/DisplayList.h"
#include "platform/Displays.h"
#include "platform/Geometry.h"

#include <functional>
#include <memory>
#include <optional>

namespace tesk::platform {

// How the window sits among the others. The numbers are the desktop's own
// window level and workspace behaviour flags; a back-end gives their meaning
// with the means it has.
struct OverlayWindowStyle {
    // Above normal windows (the level of status windows).
    int level = 25;
    // On every workspace (1), stationary during workspace changes (16),
    // skipped by window cycling (64), beside full-screen applications (256).
    unsigned collectionBehaviour = 337;
    bool opaque = false;
    bool hasShadow = false;
    // Starts click-through.
    bool ignoresMouse = true;

    bool operator==(const OverlayWindowStyle&) const = default;
};

// The desktop's light or dark look as it applies to a window, with the two
// system colours the overlay draws with, resolved in sRGB.
struct Appearance {
    bool dark = false;
    // The window background colour; absent when it has no sRGB form.
    std::optional<Colour> windowBackground = Colour{1, 1, 1, 1};
    // The colour of ordinary label text.
    Colour label = Colour{0, 0, 0, 0.85};

    bool operator==(const Appearance&) const = default;
};

class OverlayWindows {
public:
    class Window {
    public:
        virtual ~Window() = default;
        // The window's frame in window-system coordinates (origin at the
        // bottom-left of the primary display, y upward).
        virtual Rect frame() const = 0;
        // Replaces what the window shows.
        virtual void show(const DisplayList& list) = 0;
        virtual bool ignoresMouse() const = 0;
        // False: the window takes the mouse over the hit areas of what it
        // shows; true: it lets every click through.
        virtual void setIgnoresMouse(bool ignores) = 0;
        // Brings the window to the front whether or not this program is
        // active.
        virtual void orderFront() = 0;
        virtual void orderOut() = 0;
        virtual Appearance appearance() const = 0;
        // Left mouse-down in the window, at a point in the window's
        // coordinates (origin at its bottom-left, y upward). Delivered also
        // while another application is active (the first click counts).
        virtual void onMouseDown(std::function<void(Point)> handler) = 0;
    };

    virtual ~OverlayWindows() = default;
    // A window covering `display` (its window-system frame).
    virtual std::unique_ptr<Window> create(const Display& display,
                                           const OverlayWindowStyle& style) = 0;
};

} // namespace tesk::platform
