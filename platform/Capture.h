#pragma once
// The capture seam: pictures of one window or of a whole display. Capture
// needs the user's screen-recording permission; nothing here asks for it
// except requestAccess(). Captures may be called off the main thread (from
// Loop::background work), so implementations must allow that.

#include "platform/Geometry.h"
#include "platform/Picture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tesk::platform {

// A window that can be captured.
struct CaptureWindow {
    std::uint32_t id = 0;
    std::int32_t pid = 0; // of the owning application
    Rect frame;           // screen coordinates (top-left origin, y downward)
    bool onScreen = true;

    bool operator==(const CaptureWindow&) const = default;
};

// A display that can be captured.
struct CaptureDisplay {
    std::uint32_t id = 0; // the same identifier the displays seam gives
    Rect frame;           // screen coordinates, points
    bool operator==(const CaptureDisplay&) const = default;
};

// What can be captured right now.
struct ShareableContent {
    std::vector<CaptureWindow> windows;
    std::vector<CaptureDisplay> displays;
};

class Capture {
public:
    virtual ~Capture() = default;

    // Whether this system can capture at all.
    virtual bool supported() const = 0;
    // Whether capture is already allowed; never prompts.
    virtual bool preflight() const = 0;
    // Asks the user for the permission (may show the system's prompt).
    virtual void requestAccess() = 0;

    // The windows and displays that can be captured; absent on failure.
    virtual std::optional<ShareableContent> shareableContent(bool includeDesktopWindows,
                                                             bool onScreenOnly) = 0;
    // One picture of a single window, scaled to `width` × `height` pixels,
    // without the pointer; absent on failure.
    virtual std::shared_ptr<const Picture> captureWindow(std::uint32_t windowId, int width,
                                                         int height) = 0;
    // One picture of a display, leaving out every window of the applications
    // with the given process identifiers, `width` × `height` pixels, without
    // the pointer; absent on failure.
    virtual std::shared_ptr<const Picture>
    captureDisplay(std::uint32_t displayId, const std::vector<std::int32_t>& excludedPids,
                   int width, int height) = 0;
};

} // namespace tesk::platform
