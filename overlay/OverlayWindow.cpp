/*
 * Creates one display's native window, then the view that draws into it, and routes the window's
 * clicks back to that view.
 */
#include "overlay/OverlayWindow.h"

namespace tesk {

OverlayWindow::OverlayWindow(const platform::Display& screen, OverlayView::Context context,
                             platform::OverlayWindows& factory)
    : screen_(screen) {
    platform::OverlayWindowStyle style;
    style.level = level;
    style.collectionBehaviour = collectionBehaviour;
    style.opaque = false;
    style.hasShadow = false;
    // Clicks pass through until setIgnoresMouseEvents(false) is called.
    style.ignoresMouse = true;
    native_ = factory.create(screen, style);
    // Must follow the creation of native_, whose raw pointer the view keeps.
    view_ = std::make_unique<OverlayView>(
        platform::Rect{0, 0, screen.frame.width, screen.frame.height}, context, native_.get());
    view_->screenFrame = screen.frame;
    OverlayView* view = view_.get();
    native_->onMouseDown([view](platform::Point inWindow) { view->mouseDown(inWindow); });
}

} // namespace tesk
