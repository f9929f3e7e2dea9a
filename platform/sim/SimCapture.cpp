/*
 * Answers content queries and capture requests from state that tests set up. Both capture methods
 * log the request before any check, so a refused capture still shows up in requests(). A window
 * capture gives a plain white picture, while a display capture is built in layers: a black base,
 * the display's stored picture, then the paint of applications not excluded. The permission and
 * failure switches are read at call time, so flipping one affects later calls only.
 */
#include "platform/sim/SimCapture.h"

#include <algorithm>
#include <cmath>

namespace tesk::platform::sim {

std::optional<ShareableContent> SimCapture::shareableContent(bool, bool onScreenOnly) {
    ++contentQueries_;
    // No value means refused or failed; a permitted desktop without windows returns content with
    // empty lists instead.
    if (failContent_ || !allowed_) return std::nullopt;
    ShareableContent content;
    for (const auto& w : windows_)
        if (w.onScreen || !onScreenOnly) content.windows.push_back(w);
    content.displays = displays_;
    return content;
}

std::shared_ptr<const Picture> SimCapture::captureWindow(std::uint32_t windowId, int width,
                                                         int height) {
    requests_.push_back({true, windowId, width, height, {}});
    if (failCaptures_ || !allowed_ || width <= 0 || height <= 0) return nullptr;
    bool known = std::any_of(windows_.begin(), windows_.end(),
                             [&](const CaptureWindow& w) { return w.id == windowId; });
    if (!known) return nullptr;
    return std::make_shared<Picture>(width, height, Colour{1, 1, 1, 1});
}

void SimCapture::setDisplayPicture(std::uint32_t displayId, Picture picture) {
    displayPictures_[displayId] = std::move(picture);
}

void SimCapture::addApplicationPaint(std::int32_t pid, Rect area, Colour colour) {
    paints_.push_back({pid, area, colour});
}

std::shared_ptr<const Picture>
SimCapture::captureDisplay(std::uint32_t displayId, const std::vector<std::int32_t>& excludedPids,
                           int width, int height) {
    requests_.push_back({false, displayId, width, height, excludedPids});
    if (failCaptures_ || !allowed_ || width <= 0 || height <= 0) return nullptr;
    auto display = std::find_if(displays_.begin(), displays_.end(),
                                [&](const CaptureDisplay& d) { return d.id == displayId; });
    if (display == displays_.end()) return nullptr;
    auto out = std::make_shared<Picture>(width, height, Colour{0, 0, 0, 1});
    auto source = displayPictures_.find(displayId);
    // Points per output pixel: a frame 1440 wide captured at width 720 gives sx = 2. The size
    // check above rules out division by zero.
    double sx = display->frame.width / width, sy = display->frame.height / height;
    // The pixel whose centre shows a point: column c shows x = frame.x + (c + 0.5) × sx.
    auto firstColumn = [&](double x) {
        // The smallest c whose centre lies at or past x. With frame.x = 0 and sx = 2, x = 3 gives
        // ceil(1.5 - 0.5) = 1.
        return static_cast<long long>(std::ceil((x - display->frame.x) / sx - 0.5));
    };
    auto firstRow = [&](double y) {
        return static_cast<long long>(std::ceil((y - display->frame.y) / sy - 0.5));
    };
    if (source != displayPictures_.end() && source->second.width == width &&
        source->second.height == height) {
        out->rgba = source->second.rgba;
    } else if (source != displayPictures_.end()) {
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                // With sx = 2, column 3 reads source column 7. Where the source has no such pixel,
                // the black base stays.
                auto p = source->second.pixel(static_cast<long long>((column + 0.5) * sx),
                                              static_cast<long long>((row + 0.5) * sy));
                if (p) out->setPixel(column, row, Colour::fromBytes(p->red, p->green, p->blue));
            }
        }
    }
    for (const auto& paint : paints_) {
        if (std::find(excludedPids.begin(), excludedPids.end(), paint.pid) != excludedPids.end())
            continue;
        long long c0 = std::max(0LL, firstColumn(paint.area.minX()));
        // The end is exclusive, so areas sharing an edge neither overlap nor leave a gap.
        long long c1 = std::min<long long>(width, firstColumn(paint.area.maxX()));
        long long r0 = std::max(0LL, firstRow(paint.area.minY()));
        long long r1 = std::min<long long>(height, firstRow(paint.area.maxY()));
        for (long long row = r0; row < r1; ++row)
            for (long long column = c0; column < c1; ++column)
                out->setPixel(column, row, paint.colour);
    }
    return out;
}

} // namespace tesk::platform::sim
