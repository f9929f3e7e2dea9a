#include "platform/linux/overlay/XConnection.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace tesk::platform::linuxdesktop {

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

void XConnection::flush() {
    XFlush(display_);
    pump();
}

void XConnection::pump() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        auto it = handlers_.find(event.xany.window);
        if (it == handlers_.end()) continue;
        auto handler = it->second; // the handler may unroute its window
        handler(event);
    }
}

} // namespace tesk::platform::linuxdesktop
