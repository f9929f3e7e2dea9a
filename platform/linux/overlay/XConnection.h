#pragma once
// One connection to the X server for the overlay windows and the pointer:
// its events are read on the main loop and handed to the window they belong
// to.

#include "platform/Loop.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace tesk::platform::linuxdesktop {

class XConnection {
public:
    // Absent when there is no X display or it lacks the Shape extension.
    static std::shared_ptr<XConnection> open(Loop& loop, const char* displayName = nullptr);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    _XDisplay* display() const { return display_; }
    int screen() const { return screen_; }
    unsigned long root() const { return root_; }

    // Events of `window` go to `handler` until unroute.
    void route(unsigned long window, std::function<void(const _XEvent&)> handler);
    void unroute(unsigned long window);
    bool owns(unsigned long window) const { return handlers_.contains(window); }

    // Runs `work` when the connection closes, before the display goes (for
    // libraries that keep state per display).
    void atClose(std::function<void()> work) { atClose_.push_back(std::move(work)); }

    // Sends what is buffered and hands out what has arrived.
    void flush();
    void pump();

private:
    XConnection(Loop& loop, _XDisplay* display);

    Loop& loop_;
    _XDisplay* display_;
    int screen_ = 0;
    unsigned long root_ = 0;
    WatchId watch_ = 0;
    std::unordered_map<unsigned long, std::function<void(const _XEvent&)>> handlers_;
    std::vector<std::function<void()>> atClose_;
};

} // namespace tesk::platform::linuxdesktop
