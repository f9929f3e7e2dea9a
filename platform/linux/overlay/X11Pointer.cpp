/*
 * Turns repeated readings of the X server's pointer into move and drag events for registered
 * monitors. Adding or removing a monitor, or a change in whether the connection shows any window,
 * goes through updateTimer, which starts or stops the one polling timer. Each tick runs poll,
 * which compares a fresh sample with the last one and calls the monitors that fit. Input from the
 * motion monitor only restores the fast rate; the event itself still comes from a later poll.
 */
#include "platform/linux/overlay/X11Pointer.h"

#include <X11/Xlib.h>

#include <vector>

namespace tesk::platform::linuxdesktop {

X11Pointer::X11Pointer(std::shared_ptr<XConnection> connection, Loop& loop,
                       const Displays& displays, InputMonitor* motion)
    : connection_(std::move(connection)), loop_(loop), displays_(displays), motion_(motion) {
    // The callbacks hold only a weak token, so one that is called after this object is gone does
    // nothing.
    std::weak_ptr<char> alive = alive_;
    connection_->onShowingChange([this, alive] {
        if (alive.lock()) updateTimer();
    });
}

X11Pointer::~X11Pointer() {
    // The connection is shared and may outlive this object, so its callback is cleared here.
    connection_->onShowingChange(nullptr);
    if (timer_) loop_.cancel(*timer_);
    if (motionMonitor_) motion_->remove(*motionMonitor_);
}

std::optional<X11Pointer::Sample> X11Pointer::sample() const {
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(connection_->display(), connection_->root(), &root, &child, &rootX, &rootY,
                       &x, &y, &mask))
        return std::nullopt; // on another screen
    return Sample{rootX, rootY, (mask & Button1Mask) != 0, child != 0 && connection_->owns(child)};
}

Point X11Pointer::location() const {
    auto s = sample();
    // On another screen the result is a default Point. Otherwise y is flipped: with a primary
    // height of 1080, root y 100 becomes 980.
    if (!s) return {};
    // Root coordinates have their origin at the top-left; the window system's
    // at the bottom-left of the primary display.
    return {double(s->x), displays_.primaryHeight() - double(s->y)};
}

MonitorId X11Pointer::addGlobalMonitor(MouseEvents events,
                                       std::function<void(MouseEvent)> handler) {
    return add(true, events, std::move(handler));
}

MonitorId X11Pointer::addLocalMonitor(MouseEvents events, std::function<void(MouseEvent)> handler) {
    return add(false, events, std::move(handler));
}

MonitorId X11Pointer::add(bool global, MouseEvents events,
                          std::function<void(MouseEvent)> handler) {
    const MonitorId id = nextId_++;
    monitors_[id] = Monitor{global, events, std::move(handler)};
    updateTimer();
    return id;
}

void X11Pointer::removeMonitor(MonitorId monitor) {
    monitors_.erase(monitor);
    updateTimer();
}

// Polls while a monitor wants movement and our windows show something: with
// nothing drawn there is nothing to hover, and the desktop is left alone.
void X11Pointer::updateTimer() {
    const bool wanted = !monitors_.empty() && connection_->showingAny();
    if (!wanted) {
        if (timer_) loop_.cancel(*timer_);
        timer_.reset();
        // Forgetting the last sample makes the first successful poll after a restart count as a
        // move, even if the pointer has not stirred.
        last_.reset();
        if (motionMonitor_) motion_->remove(*motionMonitor_);
        motionMonitor_.reset();
        return;
    }
    if (motion_ && !motionMonitor_) {
        std::weak_ptr<char> alive = alive_;
        motionMonitor_ = motion_->addGlobal(InputKind::mouseMoved | InputKind::leftMouseDragged,
                                            [this, alive](InputKind) {
                                                if (alive.lock()) nudge();
                                            });
    }
    if (!timer_) {
        movedAt_ = loop_.mediaTime();
        pollEvery(pollInterval);
    }
}

void X11Pointer::pollEvery(double interval) {
    if (timer_) loop_.cancel(*timer_);
    interval_ = interval;
    std::weak_ptr<char> alive = alive_;
    timer_ = loop_.every(interval, interval / 4, [this, alive] {
        if (alive.lock()) poll();
    });
}

void X11Pointer::nudge() {
    if (!timer_) return;
    // This also restarts the wait before the slow rate; otherwise the next poll that finds no
    // change could slow down again at once.
    movedAt_ = loop_.mediaTime();
    if (interval_ != pollInterval) pollEvery(pollInterval);
}

void X11Pointer::poll() {
    auto now = sample();
    connection_->pump(); // replies may have brought events along
    if (!now) return;
    const bool moved = !last_ || now->x != last_->x || now->y != last_->y;
    last_ = now;
    if (!moved) {
        if (interval_ == pollInterval && loop_.mediaTime() - movedAt_ >= restAfter)
            pollEvery(restingInterval);
        return;
    }
    movedAt_ = loop_.mediaTime();
    if (interval_ != pollInterval) pollEvery(pollInterval);
    const MouseEvent event = now->leftDown ? MouseEvent::leftDragged : MouseEvent::moved;
    // Handlers are copied out because one may add or remove monitors while it runs; a monitor
    // removed that way still gets this event. The inequality picks global monitors when the
    // pointer is off our windows and local ones when it is over them.
    std::vector<std::function<void(MouseEvent)>> due;
    for (const auto& [id, m] : monitors_)
        if (m.global != now->overOwnWindow && includes(m.events, event)) due.push_back(m.handler);
    for (auto& handler : due)
        handler(event);
}

} // namespace tesk::platform::linuxdesktop
