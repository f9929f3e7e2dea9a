#pragma once
// The overlay: one transparent, click-through window per display and the set
// of words drawn over other applications. Each tick hands it every word to
// show; it keeps words that stay in place (also when they moved a little),
// fades new ones in (lower ones slightly later), drops the rest at once, lets
// a display's window take the mouse only while the pointer rests on a drawn
// word, and reports a click on a word through `onClick`.

#include "language/Entry.h"
#include "language/Lang.h"
#include "overlay/OverlayView.h"
#include "overlay/OverlayWindow.h"
#include "overlay/Shown.h"
#include "platform/Displays.h"
#include "platform/Fonts.h"
#include "platform/Loop.h"
#include "platform/OverlayWindows.h"
#include "platform/Pointer.h"
#include "screen/Found.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesk {

class Overlay : public std::enable_shared_from_this<Overlay> {
public:
    using Shown = OverlayShown;
    using Background = OverlayView::Background;

    // The platform the overlay lives on; everything here outlives it.
    struct Platform {
        platform::Loop& loop;
        platform::Displays& displays;
        platform::OverlayWindows& windows;
        platform::Pointer& pointer;
        const platform::Fonts& fonts;
    };

    static constexpr double fadeIn = OverlayView::fadeIn;
    static constexpr double staggerStep = 0.02; // seconds per 90 points down
    static constexpr double staggerPoints = 90;
    static constexpr int staggerCap = 12;         // steps
    static constexpr double nearHorizontally = 4; // points between left edges
    static constexpr double nearVertically = 60;  // points between top edges
    static constexpr double animationInterval = 1.0 / 60;

    // Creates the overlay with a window per display, and starts following
    // screen changes and the mouse.
    static std::shared_ptr<Overlay> create(Platform platform);
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Replaces what is shown. `roman` asks for romanisation above the
    // characters, `toneColours` for tone-coloured characters, `background`
    // for a plate colour sampled from the screen.
    void show(const std::vector<Found>& found, const Lang& lang, bool roman, bool toneColours,
              Background background = {});
    // Removes every word and makes every window click-through again.
    void clear();

    // Called with the entry of a clicked word.
    std::function<void(const Entry&)> onClick;

    const std::vector<std::unique_ptr<OverlayWindow>>& windows() const { return windows_; }
    // The words drawn now, in the order they were listed.
    const std::vector<Shown>& shown() const { return shown_; }
    std::optional<Shown> shown(const std::string& key) const;
    bool animating() const { return timer_.has_value(); }

private:
    explicit Overlay(Platform platform);
    void start();
    void rebuild();
    void redraw();
    void animate();
    void trackMouse();
    bool fading(double now) const;

    Platform platform_;
    std::vector<std::unique_ptr<OverlayWindow>> windows_;
    // `shown` keyed by each word's key, kept in the order the words came.
    std::vector<Shown> shown_;
    std::unordered_map<std::string, std::size_t> byKey_;
    std::optional<platform::TimerId> timer_;
    std::vector<platform::MonitorId> monitors_;
};

} // namespace tesk
