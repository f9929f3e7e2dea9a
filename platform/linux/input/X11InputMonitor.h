#pragma once
// The user's input anywhere on the X desktop, through XInput2 raw events on
// the root window: key presses, button presses and releases, scrolling and
// (only while a monitor wants them) pointer motion. Raw events reach every
// client that asks, whichever window has the focus or a grab, and they are
// only watched: the input goes on to its window unchanged.

#include "platform/InputMonitor.h"
#include "platform/linux/overlay/XConnection.h"

#include <map>
#include <memory>

namespace tesk::platform::linuxdesktop {

class X11InputMonitor final : public InputMonitor {
public:
    // Absent when the server lacks XInput 2.
    static std::unique_ptr<X11InputMonitor> create(std::shared_ptr<XConnection> connection);
    ~X11InputMonitor() override;
    X11InputMonitor(const X11InputMonitor&) = delete;
    X11InputMonitor& operator=(const X11InputMonitor&) = delete;

    MonitorId addGlobal(unsigned mask, std::function<void(InputKind)> handler) override;
    void remove(MonitorId monitor) override;

private:
    X11InputMonitor(std::shared_ptr<XConnection> connection, int opcode);
    void select();
    void deliver(InputKind kind);

    struct Monitor {
        unsigned mask = 0;
        std::function<void(InputKind)> handler;
    };
    std::shared_ptr<XConnection> connection_;
    int opcode_;
    XConnection::ListenerId listener_ = 0;
    std::map<MonitorId, Monitor> monitors_;
    MonitorId nextId_ = 1;
    bool leftDown_ = false;
    bool motionSelected_ = false;
};

} // namespace tesk::platform::linuxdesktop
