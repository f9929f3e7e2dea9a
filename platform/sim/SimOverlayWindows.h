#pragma once
// Simulated overlay windows: each window records the display list it was
// last asked to show, whether it lets the mouse through, and whether it is
// ordered in; tests read those records and click into windows.

#include "platform/OverlayWindows.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tesk::platform::sim {

class SimOverlayWindows final : public OverlayWindows {
public:
    // What one window was asked to do.
    struct Record {
        Display display;
        OverlayWindowStyle style;
        Rect frame;
        DisplayList list;
        std::size_t shows = 0; // display lists received
        bool ignoresMouse = true;
        std::size_t mouseChanges = 0; // calls that changed ignoresMouse
        bool front = false;           // ordered in
        bool alive = true;            // false once its owner destroyed it
        std::function<void(Point)> mouseDown;
    };

    SimOverlayWindows();

    std::unique_ptr<Window> create(const Display& display,
                                   const OverlayWindowStyle& style) override;

    // Inspection.
    // The windows that exist now, in creation order.
    std::vector<std::shared_ptr<const Record>> windows() const;
    // Every window ever created, destroyed ones included.
    std::size_t createdCount() const { return all_.size(); }
    const Record& window(std::size_t liveIndex) const;

    // Clicks at `inWindow` (the window's coordinates, origin at its
    // bottom-left, y upward). The click reaches the window only when it
    // accepts the mouse and the point is in a hit area of its display list;
    // returns whether it did.
    bool click(std::size_t liveIndex, Point inWindow);
    // The window whose frame holds `point` (window-system coordinates) and
    // accepts the mouse there (in a hit area); -1 when the click goes through to the
    // desktop.
    int windowAccepting(Point point) const;

    void setAppearance(const Appearance& appearance) { *appearance_ = appearance; }

private:
    std::vector<std::shared_ptr<Record>> all_;
    std::shared_ptr<Appearance> appearance_;
};

} // namespace tesk::platform::sim
