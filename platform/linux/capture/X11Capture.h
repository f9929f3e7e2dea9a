#pragma once
// Pictures of windows and displays on X11, through a connection of its own
// (XCB, so a failed request is a value and captures can run on any thread;
// one lock keeps them one at a time).
//
// A window's picture comes from its own contents, never from the screen: the
// window is redirected with the Composite extension (automatic mode, so the
// server still shows it as before) and its backing pixmap is read. Windows
// stacked above it, our overlay plates among them, are not in that pixmap.
// A display's picture is the screen, with every area that a window of an
// excluded process covers (its bounding shape: for the overlay, only the
// plates) painted again from the contents of the windows beneath it, bottom
// to top; where no window lies beneath, those pixels are left transparent.
//
// Redirection stays on for a window once it has been captured, so later
// captures find its contents up to date; the first capture of a window waits
// a moment for the application to repaint the parts that were covered.
//
// Under Wayland the X server sees only the X clients, so capture reports
// itself as unsupported there.

#include "platform/Capture.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

struct xcb_connection_t;

namespace tesk::platform::linuxdesktop {

class X11Capture final : public Capture {
public:
    // Connects to the display named (the environment's DISPLAY when null).
    // Without a display or the Composite extension, the capture is
    // unsupported and every call answers with absent values. Pictures are
    // read through shared memory where the server allows it, unless
    // `sharedMemory` is false (for comparing the two).
    explicit X11Capture(const char* displayName = nullptr, bool sharedMemory = true);
    ~X11Capture() override;
    X11Capture(const X11Capture&) = delete;
    X11Capture& operator=(const X11Capture&) = delete;

    bool supported() const override;
    // X11 has no per-application permission: capture is allowed wherever
    // it is supported.
    bool preflight() const override { return supported(); }
    // Nothing to ask for on X11.
    void requestAccess() override {}

    std::optional<ShareableContent> shareableContent(bool includeDesktopWindows,
                                                     bool onScreenOnly) override;
    std::shared_ptr<const Picture> captureWindow(std::uint32_t windowId, int width,
                                                 int height) override;
    std::shared_ptr<const Picture> captureDisplay(std::uint32_t displayId,
                                                  const std::vector<std::int32_t>& excludedPids,
                                                  int width, int height) override;

    // Whether a Wayland session was detected (capture is then unsupported).
    static bool waylandSession();

    struct Server;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<Server> server_;
};

} // namespace tesk::platform::linuxdesktop
