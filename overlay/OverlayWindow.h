#pragma once
// One overlay window: a transparent, borderless, click-through window that
// covers one display and holds that display's OverlayView.

#include "overlay/OverlayView.h"
#include "platform/Displays.h"
#include "platform/OverlayWindows.h"

#include <memory>

namespace tesk {

class OverlayWindow {
public:
    // Window level and workspace behaviour: above normal windows, on every
    // workspace and beside full-screen applications, stationary, skipped by
    // window cycling.
    static constexpr int level = 25;
    static constexpr unsigned collectionBehaviour = 337;

    // Builds the window for `screen`: its view fills the display, and the
    // window starts letting the mouse through.
    OverlayWindow(const platform::Display& screen, OverlayView::Context context,
                  platform::OverlayWindows& factory);
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    OverlayView& view() { return *view_; }
    const OverlayView& view() const { return *view_; }
    const platform::Display& screen() const { return screen_; }

    platform::Rect frame() const { return native_->frame(); }
    bool ignoresMouseEvents() const { return native_->ignoresMouse(); }
    void setIgnoresMouseEvents(bool ignores) { native_->setIgnoresMouse(ignores); }
    void orderFrontRegardless() { native_->orderFront(); }
    void orderOut() { native_->orderOut(); }

private:
    platform::Display screen_;
    // The view outlives the native window, whose clicks it receives.
    std::unique_ptr<OverlayView> view_;
    std::unique_ptr<platform::OverlayWindows::Window> native_;
};

} // namespace tesk
