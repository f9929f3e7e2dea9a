#pragma once
// One connection to the X server for the overlay windows and the pointer:
// its events are read on the main loop and handed to the window they belong
// to.

#include "platform/Loop.h"

#include <cstdint>
#include <functional>
#include <map>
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

    // Events reported on the root window (the `mask` bits of XSelectInput:
    // property changes, top-level windows' changes, grabbed keys) go to
    // `handler` until unlisten; the masks of all listeners are combined.
    using ListenerId = std::uint64_t;
    ListenerId listenRoot(long mask, std::function<void(const _XEvent&)> handler);
    // Generic events of the extension with this major opcode (XInput2),
    // with their data fetched, go to `handler` until unlisten.
    ListenerId listenGeneric(int extension, std::function<void(const _XEvent&)> handler);
    void unlisten(ListenerId id);

    // Runs `work` when the connection closes, before the display goes (for
    // libraries that keep state per display).
    void atClose(std::function<void()> work) { atClose_.push_back(std::move(work)); }

    Loop& loop() const { return loop_; }

    // Whether one of our windows shows something now, and a callback for
    // when that changes (the pointer is watched only while words are shown).
    void setShowing(unsigned long window, bool showing);
    bool showingAny() const { return !showing_.empty(); }
    void onShowingChange(std::function<void()> callback) { showingChanged_ = std::move(callback); }

    // While a trap exists, X errors on this connection are noted instead of
    // ending the process (Xlib's default); errors of other connections go
    // to the handler that was there before. Requests that may fail for
    // reasons outside our control (a window that went away, a key another
    // client holds) run under a trap.
    class Trap {
    public:
        explicit Trap(XConnection& connection);
        ~Trap();
        Trap(const Trap&) = delete;
        Trap& operator=(const Trap&) = delete;
        // Waits for the server to handle every request sent so far; the
        // error code of the first that failed since the trap was set, or 0.
        int sync();

    private:
        XConnection& connection_;
    };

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
    struct Listener {
        bool root = true;
        long mask = 0;
        int extension = 0;
        std::function<void(const _XEvent&)> handler;
    };
    std::map<ListenerId, Listener> listeners_;
    std::vector<unsigned long> showing_;
    std::function<void()> showingChanged_;
    ListenerId nextListener_ = 1;
    void selectRoot();
};

} // namespace tesk::platform::linuxdesktop
