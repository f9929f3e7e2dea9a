#include "platform/sim/SimCapture.h"

#include <algorithm>
#include <cmath>

namespace tesk::platform::sim {

std::optional<ShareableContent> SimCapture::shareableContent(bool, bool onScreenOnly) {
    ++contentQueries_;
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
    auto out = std::make_shared<Picture>(width, height);
    auto source = displayPictures_.find(displayId);
    double sx = display->frame.width / width, sy = display->frame.height / height;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            // The point this pixel shows, in screen coordinates.
            double x = display->frame.x + (column + 0.5) * sx;
            double y = display->frame.y + (row + 0.5) * sy;
            Colour c{0, 0, 0, 1};
            if (source != displayPictures_.end()) {
                auto p =
                    source->second.pixel(static_cast<long long>(std::floor(x - display->frame.x)),
                                         static_cast<long long>(std::floor(y - display->frame.y)));
                if (p) c = Colour::fromBytes(p->red, p->green, p->blue);
            }
            for (const auto& paint : paints_) {
                if (std::find(excludedPids.begin(), excludedPids.end(), paint.pid) !=
                    excludedPids.end())
                    continue;
                if (paint.area.contains({x, y})) c = paint.colour;
            }
            out->setPixel(column, row, c);
        }
    }
    return out;
}

} // namespace tesk::platform::sim
