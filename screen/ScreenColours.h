#pragma once
// The colours the screen shows around words: keeps one picture of the main
// display without this program's own windows, refreshed at most once a
// second, and tells which colour surrounds a rectangle by sampling four
// pixels just outside it. The picture is held in memory only.

#include "platform/Capture.h"
#include "platform/Colour.h"
#include "platform/Displays.h"
#include "platform/Loop.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tesk {

class ScreenColours {
public:
    static constexpr double minInterval = 1.0; // seconds between captures

    // `ownPid` is this process's identifier: its windows are left out.
    ScreenColours(platform::Loop& loop, platform::Capture& capture, platform::Displays& displays,
                  std::int32_t ownPid);
    ScreenColours(const ScreenColours&) = delete;
    ScreenColours& operator=(const ScreenColours&) = delete;

    // May start a background capture of the main display; returns at once.
    void refresh();
    // The colour around a word's rectangle (screen coordinates), or nothing.
    std::optional<platform::Colour> colour(platform::Rect around) const;

    std::shared_ptr<const platform::Picture> image;
    platform::Rect imageFrame;
    double scale = 1.0;
    bool busy = false;
    double lastAt = 0;

private:
    platform::Loop& loop_;
    platform::Capture& capture_;
    platform::Displays& displays_;
    std::int32_t ownPid_;
    std::shared_ptr<ScreenColours*> life_;
};

} // namespace tesk
