/*
 * Keeps the last picture taken of one display and tells which colour surrounds a rectangle on it.
 * The picture is made in a background job and stored by a callback posted back to the loop, so a
 * query reads whatever arrived last and gets nothing before the first arrival. A busy flag and the
 * time of the last start keep captures from overlapping or following each other too closely.
 */
#include "screen/ScreenColours.h"

#include <cmath>
#include <utility>
#include <vector>

namespace tesk {

using platform::Rect;

ScreenColours::ScreenColours(platform::Loop& loop, platform::Capture& capture,
                             platform::Displays& displays, std::int32_t ownPid)
    : loop_(loop), capture_(capture), displays_(displays), ownPid_(ownPid),
      life_(std::make_shared<ScreenColours*>(this)) {}

void ScreenColours::refresh() {
    if (!capture_.supported() || !capture_.preflight() || busy) return;
    if (!(loop_.mediaTime() - lastAt > minInterval)) return;
    busy = true;
    // Set when a capture starts, not when it ends, so a failed capture also waits out minInterval
    // before the next try.
    lastAt = loop_.mediaTime();

    // The main display as the window system names it, looked up here on the
    // main thread; the capture below only touches the capture seam.
    std::optional<std::uint32_t> mainId;
    for (const auto& d : displays_.list()) {
        if (d.primary) {
            mainId = d.id;
            break;
        }
    }
    // The job holds this object weakly but the loop and the capture as raw pointers: this object
    // may go away before the job ends, the other two must outlive it.
    std::weak_ptr<ScreenColours*> weak = life_;
    platform::Loop* loop = &loop_;
    platform::Capture* capture = &capture_;
    std::int32_t ownPid = ownPid_;
    // A null picture keeps the earlier image, frame and scale but still clears busy. Every exit of
    // the job has to end here, or refresh would return early from then on.
    auto done = [weak](std::shared_ptr<const platform::Picture> picture, Rect frame) {
        auto self = weak.lock();
        if (!self) return;
        ScreenColours& me = **self;
        if (picture) {
            me.image = std::move(picture);
            me.imageFrame = frame;
            me.scale = me.image->width / frame.width;
        }
        me.busy = false;
    };
    loop_.background([=] {
        auto fail = [&] { loop->post([=] { done(nullptr, {}); }); };
        auto content = capture->shareableContent(true, true);
        if (!content || content->displays.empty()) return fail();
        // The first display stands in when no primary one was listed or its id is not among those
        // that can be captured.
        const platform::CaptureDisplay* display = &content->displays.front();
        for (const auto& d : content->displays) {
            if (mainId && d.id == *mainId) {
                display = &d;
                break;
            }
        }
        Rect frame = display->frame;
        double w = frame.width, h = frame.height;
        // The negated comparisons also refuse NaN, and the upper limit keeps the casts to int
        // below in range.
        if (!frame.isUsable() || !(w >= 1) || !(h >= 1) || w > 1e6 || h > 1e6) return fail();
        auto picture = capture->captureDisplay(display->id, {ownPid}, int(w), int(h));
        if (!picture || picture->width <= 0) return fail();
        loop->post([=] { done(picture, Rect{frame.minX(), frame.minY(), w, h}); });
    });
}

std::optional<platform::Colour> ScreenColours::colour(Rect r) const {
    if (!image || !imageFrame.intersects(r)) return std::nullopt;
    // Two points at mid-height, 3 units left and right of the rectangle, then one near the top on
    // the left and one near the bottom on the right. Their order decides ties below.
    const std::pair<double, double> points[] = {
        {r.minX() - 3, r.midY()},
        {r.maxX() + 3, r.midY()},
        {r.minX() - 3, r.minY() + 2},
        {r.maxX() + 3, r.maxY() - 2},
    };
    // Colours in the order first met, with their counts.
    std::vector<std::pair<std::uint32_t, int>> counts;
    for (auto [x, y] : points) {
        double column = std::trunc((x - imageFrame.minX()) * scale);
        double row = std::trunc((y - imageFrame.minY()) * scale);
        // Converting a double that does not fit into long long is undefined, so such points are
        // dropped before the casts.
        if (!std::isfinite(column) || !std::isfinite(row) || std::fabs(column) > 9e18 ||
            std::fabs(row) > 9e18)
            continue;
        auto pixel = image->pixel(static_cast<long long>(column), static_cast<long long>(row));
        if (!pixel) continue;
        // Read as from a bitmap with premultiplied alpha.
        std::size_t i = (std::size_t(row) * std::size_t(image->width) + std::size_t(column)) * 4;
        int alpha = image->rgba[i + 3];
        // A fully transparent pixel holds no colour: the capture left one of
        // our windows out there and found nothing beneath it. Counting it
        // would paint the plate black.
        if (alpha == 0) continue;
        // Scales a channel by alpha and rounds to the nearest integer: 200 at alpha 128 gives
        // (25600 + 127) / 255 = 100.
        auto premultiplied = [&](int v) { return (v * alpha + 127) / 255; };
        std::uint32_t value = std::uint32_t(premultiplied(pixel->red)) << 16 |
                              std::uint32_t(premultiplied(pixel->green)) << 8 |
                              std::uint32_t(premultiplied(pixel->blue));
        auto it = std::find_if(counts.begin(), counts.end(),
                               [&](const auto& c) { return c.first == value; });
        if (it == counts.end()) {
            counts.push_back({value, 1});
        } else {
            ++it->second;
        }
    }
    if (counts.empty()) return std::nullopt;
    auto best = counts.front();
    // The strict comparison lets the colour met first win a tie, so four different colours give
    // the one left of the word.
    for (const auto& c : counts)
        if (c.second > best.second) best = c;
    return platform::Colour::fromBytes(int(best.first >> 16), int((best.first >> 8) & 0xFF),
                                       int(best.first & 0xFF));
}

} // namespace tesk
