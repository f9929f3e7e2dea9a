/*
 * Turns XInput2 raw events into InputKind values and passes each to the monitors whose mask holds
 * its bit. The create function checks the server before it builds an object, and the constructor
 * then hooks one listener to the extension's opcode. Adding or removing a monitor runs select,
 * which tells the server which events to send. From then on an event goes from the listener
 * through deliver to the handlers.
 */
#include "platform/linux/input/X11InputMonitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <vector>

namespace tesk::platform::linuxdesktop {

std::unique_ptr<X11InputMonitor> X11InputMonitor::create(std::shared_ptr<XConnection> connection) {
    if (!connection) return nullptr;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(connection->display(), "XInputExtension", &opcode, &event, &error))
        return nullptr;
    // Raw events of every device at the root arrived with 2.1.
    int major = 2, minor = 1;
    // The call overwrites major and minor with the version the server agrees to, so an answer of
    // 2.0 is refused and 2.1 passes.
    if (XIQueryVersion(connection->display(), &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 1))
        return nullptr;
    return std::unique_ptr<X11InputMonitor>(new X11InputMonitor(std::move(connection), opcode));
}

X11InputMonitor::X11InputMonitor(std::shared_ptr<XConnection> connection, int opcode)
    : connection_(std::move(connection)), opcode_(opcode) {
    // The callback holds a bare this, so it must be unlistened before the object's members go.
    listener_ = connection_->listenGeneric(opcode_, [this](const XEvent& e) {
        const auto& cookie = e.xcookie;
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        if (!raw) return;
        switch (cookie.evtype) {
        case XI_RawKeyPress:
            deliver(InputKind::keyDown);
            break;
        case XI_RawButtonPress:
            // Buttons 4 to 7 are the wheel's steps, up, down, left, right.
            if (raw->detail == 1) {
                leftDown_ = true;
                deliver(InputKind::leftMouseDown);
            } else if (raw->detail == 3) {
                deliver(InputKind::rightMouseDown);
            } else if (raw->detail >= 4 && raw->detail <= 7) {
                deliver(InputKind::scrollWheel);
            } else {
                deliver(InputKind::otherMouseDown);
            }
            break;
        case XI_RawButtonRelease:
            if (raw->detail == 1) {
                leftDown_ = false;
                deliver(InputKind::leftMouseUp);
            }
            break;
        case XI_RawMotion:
            // Drag or move is decided by the last left press or release seen, not by the motion
            // event itself.
            deliver(leftDown_ ? InputKind::leftMouseDragged : InputKind::mouseMoved);
            break;
        default:
            break;
        }
    });
}

X11InputMonitor::~X11InputMonitor() {
    // The listener goes first so that no event reaches a dying object; with the monitors cleared,
    // select then sends an empty mask, which ends the selection on the server.
    connection_->unlisten(listener_);
    monitors_.clear();
    select();
}

MonitorId X11InputMonitor::addGlobal(unsigned mask, std::function<void(InputKind)> handler) {
    const MonitorId id = nextId_++;
    monitors_[id] = Monitor{mask, std::move(handler)};
    select();
    return id;
}

void X11InputMonitor::remove(MonitorId monitor) {
    // An unknown id erases nothing, and the selection is simply sent again.
    monitors_.erase(monitor);
    select();
}

// Asks for the raw events the monitors need: none without monitors, and
// motion (many events a second) only for a monitor of moves or drags.
void X11InputMonitor::select() {
    unsigned wanted = 0;
    for (const auto& [id, m] : monitors_)
        wanted |= m.mask;
    const bool motion =
        (wanted & (unsigned(InputKind::mouseMoved) | unsigned(InputKind::leftMouseDragged))) != 0;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (wanted != 0) {
        // Any wanted kind brings in keys, presses and releases together. A monitor of drags alone
        // therefore still gets leftDown_ kept up to date, and deliver filters out what it did not
        // ask for.
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        if (motion) XISetMask(bits, XI_RawMotion);
    }
    XIEventMask mask{};
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    // Each call replaces this client's earlier mask for these devices on the root, so the full set
    // is passed every time and all zero bits mean no events.
    XISelectEvents(connection_->display(), connection_->root(), &mask, 1);
    motionSelected_ = motion;
    connection_->flush();
}

void X11InputMonitor::deliver(InputKind kind) {
    // Handlers are copied out before any runs, so one may add or remove monitors without breaking
    // the loop over the map. A handler removed by an earlier one in the same round is still
    // called.
    std::vector<std::function<void(InputKind)>> due;
    for (const auto& [id, m] : monitors_)
        if (m.mask & unsigned(kind)) due.push_back(m.handler);
    for (auto& handler : due)
        handler(kind);
}

} // namespace tesk::platform::linuxdesktop
