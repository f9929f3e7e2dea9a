#pragma once
// The pointer on X11. Its position is read from the server; movement is
// noticed by reading it 30 times a second while some monitor wants it and
// the overlay shows words (a warp sends no motion events, and reading it
// sees every kind of move), and
// reported to the local monitors when the pointer is over one of our own
// windows, else to the global ones. A held left button makes a move a drag.

#include "platform/Displays.h"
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

    X11Pointer(std::shared_ptr<XConnection> connection, Loop& loop, const Displays& displays);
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
    std::optional<TimerId> timer_;
    std::optional<Sample> last_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace tesk::platform::linuxdesktop
