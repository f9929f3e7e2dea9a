/*
 * Reports the whole X screen as a single display, taking its size from Xlib at each call. Without
 * a connection or a positive size the list is empty and the height 0.
 */
#include "platform/linux/desktop/RootDisplays.h"

#include <X11/Xlib.h>

namespace tesk::platform::linuxdesktop {

RootDisplays::RootDisplays(std::shared_ptr<XConnection> connection)
    : connection_(std::move(connection)) {}

std::vector<Display> RootDisplays::list() const {
    if (!connection_) return {};
    ::Display* x = connection_->display();
    int screen = connection_->screen();
    double width = DisplayWidth(x, screen);
    double height = DisplayHeight(x, screen);
    if (width <= 0 || height <= 0) return {};
    platform::Display display;
    display.id = 1;
    // One display: both coordinate systems cover the same area.
    display.frame = Rect{0, 0, width, height};
    // Flipping y about the screen's height maps this frame onto itself: at height 1080, y becomes
    // 1080 - 1080 = 0.
    display.screenFrame = Rect{0, 0, width, height};
    display.backingScale = 1.0;
    display.primary = true;
    return {display};
}

double RootDisplays::primaryHeight() const {
    auto displays = list();
    return displays.empty() ? 0 : displays.front().frame.height;
}

} // namespace tesk::platform::linuxdesktop
