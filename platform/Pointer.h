#pragma once
// The pointer seam: where the mouse is, the pointing-hand cursor, and
// monitors that report mouse movement anywhere on the desktop (global) or
// over this program's own windows (local).

#include "platform/Geometry.h"

#include <cstdint>
#include <functional>

namespace tesk::platform {

enum class MouseEvent : std::uint8_t {
    moved = 1,
    leftDragged = 2,
};

// A set of mouse events: one event, or several combined with |.
using MouseEvents = std::uint8_t;
constexpr MouseEvents mouseEvents(MouseEvent e) {
    return MouseEvents(e);
}
constexpr MouseEvents operator|(MouseEvent a, MouseEvent b) {
    return MouseEvents(std::uint8_t(a) | std::uint8_t(b));
}
constexpr bool includes(MouseEvents set, MouseEvent e) {
    return (set & std::uint8_t(e)) != 0;
}

using MonitorId = std::uint64_t;

class Pointer {
public:
    virtual ~Pointer() = default;
    // The pointer's location in window-system coordinates (origin at the
    // bottom-left of the primary display, y upward).
    virtual Point location() const = 0;
    // Shows the pointing-hand cursor until the system sets another one.
    virtual void setPointingHandCursor() = 0;

    // Calls `handler` on the main thread for each of `events` delivered to
    // other applications. Returns a handle for removeMonitor.
    virtual MonitorId addGlobalMonitor(MouseEvents events,
                                       std::function<void(MouseEvent)> handler) = 0;
    // The same for events delivered to this program's own windows; the event
    // goes on to its window unchanged.
    virtual MonitorId addLocalMonitor(MouseEvents events,
                                      std::function<void(MouseEvent)> handler) = 0;
    virtual void removeMonitor(MonitorId monitor) = 0;
};

} // namespace tesk::platform
