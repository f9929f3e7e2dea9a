#pragma once
// Capture on the simulated desktop: windows and displays with pictures that
// tests paint, switches for permission, support and failures, and a record
// of every capture asked for.

#include "platform/Capture.h"

#include <map>

namespace tesk::platform::sim {

class SimCapture final : public Capture {
public:
    bool supported() const override { return supported_; }
    bool preflight() const override { return allowed_; }
    void requestAccess() override { ++accessRequests_; }
    std::optional<ShareableContent> shareableContent(bool includeDesktopWindows,
                                                     bool onScreenOnly) override;
    std::shared_ptr<const Picture> captureWindow(std::uint32_t windowId, int width,
                                                 int height) override;
    std::shared_ptr<const Picture> captureDisplay(std::uint32_t displayId,
                                                  const std::vector<std::int32_t>& excludedPids,
                                                  int width, int height) override;

    // Test controls.
    void setSupported(bool supported) { supported_ = supported; }
    void setAllowed(bool allowed) { allowed_ = allowed; }
    void failContent(bool fail) { failContent_ = fail; }
    void failCaptures(bool fail) { failCaptures_ = fail; }
    void addWindow(CaptureWindow window) { windows_.push_back(window); }
    void clearWindows() { windows_.clear(); }
    void addDisplay(CaptureDisplay display) { displays_.push_back(display); }
    void clearDisplays() { displays_.clear(); }
    // The picture a display shows, at one pixel per point of its frame;
    // captures scale it to the size asked for (nearest pixel).
    void setDisplayPicture(std::uint32_t displayId, Picture picture);
    // What a display capture contains of an application's windows: the
    // rectangles (screen coordinates) its windows cover, painted in `colour`
    // unless the application is left out.
    void addApplicationPaint(std::int32_t pid, Rect area, Colour colour);

    // Inspection.
    struct Request {
        bool window = false; // else a display
        std::uint32_t id = 0;
        int width = 0;
        int height = 0;
        std::vector<std::int32_t> excludedPids;
        bool operator==(const Request&) const = default;
    };
    const std::vector<Request>& requests() const { return requests_; }
    int contentQueries() const { return contentQueries_; }
    int accessRequests() const { return accessRequests_; }

private:
    struct Paint {
        std::int32_t pid;
        Rect area;
        Colour colour;
    };
    bool supported_ = true;
    bool allowed_ = true;
    bool failContent_ = false;
    bool failCaptures_ = false;
    std::vector<CaptureWindow> windows_;
    std::vector<CaptureDisplay> displays_;
    std::map<std::uint32_t, Picture> displayPictures_;
    std::vector<Paint> paints_;
    std::vector<Request> requests_;
    int contentQueries_ = 0;
    int accessRequests_ = 0;
};

} // namespace tesk::platform::sim
