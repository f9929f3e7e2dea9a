#pragma once
// A simulated pointer: tests move it, which reports the movement to the
// monitors that asked for it, and read which cursor was set.

#include "platform/Pointer.h"

#include <map>

namespace tesk::platform::sim {

class SimPointer final : public Pointer {
public:
    Point location() const override { return location_; }
    void setPointingHandCursor() override {
        pointingHand_ = true;
        ++handSets_;
    }
    MonitorId addGlobalMonitor(MouseEvents events,
                               std::function<void(MouseEvent)> handler) override;
    MonitorId addLocalMonitor(MouseEvents events, std::function<void(MouseEvent)> handler) override;
    void removeMonitor(MonitorId monitor) override { monitors_.erase(monitor); }

    // Test controls.
    // Moves the pointer to `to` (window-system coordinates) and reports
    // `event` to the global monitors, or to the local ones when the pointer
    // is over one of this program's own windows that takes the mouse.
    void move(Point to, MouseEvent event = MouseEvent::moved, bool overOwnWindow = false);
    // Puts the pointer somewhere without reporting it (a warp).
    void warp(Point to) { location_ = to; }
    // The system sets the arrow again (as it does when the pointer leaves).
    void resetCursor() { pointingHand_ = false; }
    bool pointingHand() const { return pointingHand_; }
    std::size_t pointingHandSets() const { return handSets_; }
    std::size_t globalMonitorCount() const;
    std::size_t localMonitorCount() const;

private:
    struct Monitor {
        bool global = true;
        MouseEvents events = 0;
        std::function<void(MouseEvent)> handler;
    };
    Point location_;
    bool pointingHand_ = false;
    std::size_t handSets_ = 0;
    std::map<MonitorId, Monitor> monitors_;
    MonitorId nextId_ = 1;
};

} // namespace tesk::platform::sim
