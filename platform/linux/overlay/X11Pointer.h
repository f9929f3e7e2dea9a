#pragma once
// The pointer on X11. Its position is read from the server; movement is
// noticed by reading it while some monitor wants it and the overlay shows
// words (a warp sends no motion events, and reading it sees every kind of
// move), and reported to the local monitors when the pointer is over one of
// our own windows, else to the global ones. A held left button makes a move
// a drag.
//
// It is read 30 times a second while it moves and 5 times a second once it
// has been still for half a second, so that words resting under a resting
// pointer cost the desktop next to nothing. The user's own moves, seen as
// raw input events when an input monitor is given, bring the fast reading
// back at once.

#include "platform/Displays.h"
#include "platform/InputMonitor.h"
#include "platform/Loop.h"
#include "platform/Pointer.h"
#include "platform/linux/overlay/XConnection.h"

#include <map>
#include <memory>
#include <optional>

namespace tesk::platform::linuxdesktop {

class X11Pointer final : public Pointer {
public:
    static constexpr double pollInterval = 1.0 / 30;
    static constexpr double restingInterval = 0.2;
    static constexpr double restAfter = 0.5; // seconds without a move

    // `motion`, when given, tells of the user's pointer moves while words
    // are shown; it must outlive the pointer.
    X11Pointer(std::shared_ptr<XConnection> connection, Loop& loop, const Displays& displays,
               InputMonitor* motion = nullptr);
    ~X11Pointer() override;
    X11Pointer(const X11Pointer&) = delete;
    X11Pointer& operator=(const X11Pointer&) = delete;

    Point location() const override;
    // The overlay windows carry the pointing hand as their own cursor, and
    // take the mouse only over a word: the hand shows exactly there.
    void setPointingHandCursor() override {}
    MonitorId addGlobalMonitor(MouseEvents events,
                               std::function<void(MouseEvent)> handler) override;
    MonitorId addLocalMonitor(MouseEvents events, std::function<void(MouseEvent)> handler) override;
    void removeMonitor(MonitorId monitor) override;

private:
    struct Sample {
        int x = 0, y = 0;
        bool leftDown = false;
        bool overOwnWindow = false;
    };
    std::optional<Sample> sample() const;
    void poll();
    void updateTimer();
    // Reads at `interval` from now on (replacing the current timer).
    void pollEvery(double interval);
    // A move seen elsewhere: read fast again.
    void nudge();
    MonitorId add(bool global, MouseEvents events, std::function<void(MouseEvent)> handler);

    struct Monitor {
        bool global = true;
        MouseEvents events = 0;
        std::function<void(MouseEvent)> handler;
    };
    std::shared_ptr<XConnection> connection_;
    Loop& loop_;
    const Displays& displays_;
    std::map<MonitorId, Monitor> monitors_;
    MonitorId nextId_ = 1;
    InputMonitor* motion_;
    std::optional<MonitorId> motionMonitor_;
    std::optional<TimerId> timer_;
    double interval_ = 0;
    double movedAt_ = 0; // media time of the last move seen
    std::optional<Sample> last_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace tesk::platform::linuxdesktop
