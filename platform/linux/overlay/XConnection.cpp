/*
 * Owns one connection to the X server and hands its events to whoever registered for them. The
 * loop's watch on the socket, or a call to flush, runs pump, which empties Xlib's queue and sends
 * each event to generic listeners by extension, to root listeners, or to the handler routed for
 * its window. The connection also tracks which windows are showing and reports when that changes
 * between none and some. A Trap collects protocol errors for a stretch of requests instead of
 * letting them reach the previous error handler.
 */
#include "platform/linux/overlay/XConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace tesk::platform::linuxdesktop {

namespace {

// The connection a trap is set on and the first error it caught. Traps are
// set on the main thread only, one at a time.
::Display* trapped = nullptr;
int trappedError = 0;
XErrorHandler outerHandler = nullptr;

int trapHandler(::Display* display, XErrorEvent* error) {
    if (display == trapped) {
        if (trappedError == 0) trappedError = error->error_code;
        return 0;
    }
    // Errors on other connections still go to the handler that was installed before the trap.
    return outerHandler ? outerHandler(display, error) : 0;
}

} // namespace

XConnection::Trap::Trap(XConnection& connection) : connection_(connection) {
    XSync(connection_.display_, False); // earlier requests are not ours to judge
    trapped = connection_.display_;
    trappedError = 0;
    outerHandler = XSetErrorHandler(trapHandler);
}

XConnection::Trap::~Trap() {
    // Xlib reports errors asynchronously, so the server must answer for every trapped request
    // before the old handler returns.
    XSync(connection_.display_, False);
    XSetErrorHandler(outerHandler);
    trapped = nullptr;
    outerHandler = nullptr;
}

int XConnection::Trap::sync() {
    XSync(connection_.display_, False);
    // This is the first error since the trap was set, not since the last sync; 0 means none so
    // far.
    return trappedError;
}

std::shared_ptr<XConnection> XConnection::open(Loop& loop, const char* displayName) {
    ::Display* display = XOpenDisplay(displayName);
    if (!display) return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Input shapes arrived with Shape 1.1.
    if (!XShapeQueryExtension(display, &eventBase, &errorBase) ||
        !XShapeQueryVersion(display, &major, &minor) || (major == 1 && minor < 1)) {
        XCloseDisplay(display);
        return nullptr;
    }
    std::shared_ptr<XConnection> connection(new XConnection(loop, display));
    // A strong pointer here would let the loop's watch keep the connection alive. Locking it for
    // the call keeps the connection from being destroyed in the middle of pump.
    std::weak_ptr<XConnection> weak = connection;
    connection->watch_ = loop.watch(ConnectionNumber(display), Loop::Ready::read, [weak] {
        if (auto self = weak.lock()) self->pump();
    });
    return connection;
}

XConnection::XConnection(Loop& loop, ::Display* display)
    : loop_(loop), display_(display), screen_(DefaultScreen(display)),
      root_(RootWindow(display, DefaultScreen(display))) {}

XConnection::~XConnection() {
    loop_.unwatch(watch_);
    // The closing work runs while the display is still open, so it can still free server
    // resources.
    for (auto& work : atClose_)
        work();
    XCloseDisplay(display_);
}

void XConnection::route(unsigned long window, std::function<void(const XEvent&)> handler) {
    handlers_[window] = std::move(handler);
}

void XConnection::unroute(unsigned long window) {
    handlers_.erase(window);
}

XConnection::ListenerId XConnection::listenRoot(long mask,
                                                std::function<void(const XEvent&)> handler) {
    const ListenerId id = nextListener_++;
    listeners_[id] = Listener{true, mask, 0, std::move(handler)};
    selectRoot();
    return id;
}

XConnection::ListenerId XConnection::listenGeneric(int extension,
                                                   std::function<void(const XEvent&)> handler) {
    const ListenerId id = nextListener_++;
    listeners_[id] = Listener{false, 0, extension, std::move(handler)};
    return id;
}

void XConnection::unlisten(ListenerId id) {
    auto it = listeners_.find(id);
    if (it == listeners_.end()) return;
    const bool root = it->second.root;
    listeners_.erase(it);
    if (root) selectRoot();
}

void XConnection::setShowing(unsigned long window, bool showing) {
    const bool before = showingAny();
    // Erasing first keeps a window from being listed twice. Showing A and then B, then hiding
    // both, calls back twice: when A appears and when the last one goes.
    std::erase(showing_, window);
    if (showing) showing_.push_back(window);
    if (before != showingAny() && showingChanged_) {
        auto callback = showingChanged_;
        callback();
    }
}

void XConnection::selectRoot() {
    // XSelectInput replaces this client's whole mask on the root, so the masks of all root
    // listeners are combined each time; selecting just one would silence the others.
    long mask = 0;
    for (const auto& [id, l] : listeners_)
        if (l.root) mask |= l.mask;
    XSelectInput(display_, root_, mask);
    XFlush(display_);
}

void XConnection::flush() {
    XFlush(display_);
    // Events that Xlib has already read into its queue no longer make the socket readable, so the
    // loop's watch would not wake for them.
    pump();
}

void XConnection::pump() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // Generic events have no window field, so they must be handled before the window
        // comparisons below. Their data is fetched only if someone listens, and is valid only
        // until it is freed after the handlers.
        if (event.type == GenericEvent) {
            std::vector<std::function<void(const XEvent&)>> due;
            for (const auto& [id, l] : listeners_)
                if (!l.root && l.extension == event.xcookie.extension) due.push_back(l.handler);
            if (due.empty() || !XGetEventData(display_, &event.xcookie)) continue;
            for (auto& handler : due)
                handler(event);
            XFreeEventData(display_, &event.xcookie);
            continue;
        }
        if (event.xany.window == root_) {
            // Copied first: a handler may add or remove listeners.
            std::vector<std::function<void(const XEvent&)>> due;
            // Each root listener gets every root event, including types that only another
            // listener's mask asked for, so handlers must check the type.
            for (const auto& [id, l] : listeners_)
                if (l.root) due.push_back(l.handler);
            for (auto& handler : due)
                handler(event);
            continue;
        }
        auto it = handlers_.find(event.xany.window);
        if (it == handlers_.end()) continue;
        auto handler = it->second; // the handler may unroute its window
        handler(event);
    }
}

} // namespace tesk::platform::linuxdesktop
