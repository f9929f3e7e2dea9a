#include "platform/linux/desktop/RandrDisplays.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace tesk::platform::linuxdesktop {

namespace {

// A display in screen coordinates; its window-system frame is filled in once
// the primary's height is known.
platform::Display placed(std::uint32_t id, Rect screenFrame, bool primary) {
    platform::Display display;
    display.id = id;
    display.screenFrame = screenFrame;
    display.backingScale = 1.0;
    display.primary = primary;
    return display;
}

} // namespace

RandrDisplays::RandrDisplays(std::shared_ptr<XConnection> connection)
    : connection_(std::move(connection)) {
    if (!connection_) return;
    ::Display* x = connection_->display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Monitors arrived with RandR 1.5.
    if (XRRQueryExtension(x, &eventBase, &errorBase) && XRRQueryVersion(x, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        randrEventBase_ = eventBase;
        XRRSelectInput(x, connection_->root(),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                           RROutputChangeNotifyMask);
    }
    std::weak_ptr<char> alive = alive_;
    // Without RandR the root's own size changes still count.
    listener_ = connection_->listenRoot(StructureNotifyMask, [this, alive](const XEvent& e) {
        if (!alive.lock()) return;
        const bool randr =
            randrEventBase_ >= 0 && (e.type == randrEventBase_ + RRScreenChangeNotify ||
                                     e.type == randrEventBase_ + RRNotify);
        if (randr) {
            // Keeps Xlib's idea of the screen's size current.
            XEvent copy = e;
            XRRUpdateConfiguration(&copy);
        }
        if (randr || (e.type == ConfigureNotify && e.xconfigure.window == connection_->root()))
            changed();
    });
    displays_ = read();
}

RandrDisplays::~RandrDisplays() {
    if (!connection_) return;
    connection_->unlisten(listener_);
    if (randrEventBase_ >= 0) XRRSelectInput(connection_->display(), connection_->root(), 0);
}

double RandrDisplays::primaryHeight() const {
    return displays_.empty() ? 0 : displays_.front().screenFrame.height;
}

void RandrDisplays::onChange(std::function<void()> callback) {
    callbacks_.push_back(std::move(callback));
}

std::vector<Display> RandrDisplays::read() const {
    if (!connection_) return {};
    ::Display* x = connection_->display();
    const int screen = connection_->screen();
    const double screenWidth = DisplayWidth(x, screen), screenHeight = DisplayHeight(x, screen);
    if (screenWidth <= 0 || screenHeight <= 0) return {};

    std::vector<Display> displays;
    if (randrEventBase_ >= 0) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(x, connection_->root(), True, &count);
        for (int i = 0; monitors && i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            if (m.width <= 0 || m.height <= 0) continue;
            const Rect frame{double(m.x), double(m.y), double(m.width), double(m.height)};
            // Two monitors showing the same picture (mirrored outputs on
            // CRTCs of their own) are one display: a window on each would
            // draw every word twice over itself.
            if (std::any_of(displays.begin(), displays.end(),
                            [&](const Display& d) { return d.screenFrame == frame; }))
                continue;
            displays.push_back(placed(std::uint32_t(m.name), frame, m.primary != 0));
        }
        if (monitors) XRRFreeMonitors(monitors);
    }
    if (displays.empty()) displays.push_back(placed(1, {0, 0, screenWidth, screenHeight}, true));

    // The primary first; without one named, the first listed stands in.
    auto primary =
        std::find_if(displays.begin(), displays.end(), [](const Display& d) { return d.primary; });
    if (primary == displays.end()) primary = displays.begin();
    std::rotate(displays.begin(), primary, primary + 1);
    for (auto& d : displays)
        d.primary = false;
    displays.front().primary = true;

    const double flip = displays.front().screenFrame.height;
    for (auto& d : displays)
        d.frame = {d.screenFrame.x, flip - d.screenFrame.maxY(), d.screenFrame.width,
                   d.screenFrame.height};
    return displays;
}

// Several events arrive for one change (the screen, each CRTC, each output):
// the list is read once they are all in.
void RandrDisplays::changed() {
    if (rereadDue_) return;
    rereadDue_ = true;
    std::weak_ptr<char> alive = alive_;
    connection_->loop().post([this, alive] {
        if (!alive.lock()) return;
        rereadDue_ = false;
        auto fresh = read();
        if (fresh == displays_) return;
        displays_ = std::move(fresh);
        auto callbacks = callbacks_; // a callback may add another
        for (auto& callback : callbacks)
            callback();
    });
}

} // namespace tesk::platform::linuxdesktop
