#pragma once
// The accessibility seam on a Linux desktop: AT-SPI2 through libatspi for the
// element trees, the X window manager's hints (over XCB) for which
// application is in front.
//
// The application in front is the owner of _NET_ACTIVE_WINDOW, by its
// _NET_WM_PID or, for a window without one, by the process the X server
// says created it (X-Resource); its AT-SPI application is the one with that process
// identifier, and its focused window the child frame in the active state.
// Every application() call starts from nothing: libatspi's cache of that
// application is dropped and the bulk reads take a new snapshot, so that
// each scan reads a fresh tree. Password managers are never read:
// their application elements answer nothing.
//
// Threads: the reads of a scan (frontmostApplication, application,
// screenUnitsPerPoint and every element handed out) may run on any thread,
// one thread at a time; no main loop dispatches libatspi's connections
// meanwhile (they are watched from a context of their own, run by the
// reading thread). trusted() and askForTrust() go over the session bus
// alone and may be called from the main thread while a scan reads.

#include "platform/Accessibility.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tesk::platform::linuxdesktop {

class AtspiAccessibility final : public Accessibility {
public:
    // How element trees are read: in bulk from the application's object
    // cache with the reads a walk needs sent together (the default), or one
    // call at a time (the reference the bulk reads are checked against, and
    // what answers for applications that keep no object cache).
    enum class Reads { bulk, oneByOne };

    // Connects to the X display named by DISPLAY and to the accessibility
    // bus; absent when there is no X display. Without an accessibility bus
    // the object still exists and trusted() is false.
    static std::unique_ptr<AtspiAccessibility> create();
    // How application() handles read from now on; bulk at first.
    void setReads(Reads reads);
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    // True when the accessibility bus answers and the session's
    // accessibility switch (org.a11y.Status IsEnabled) is on.
    bool trusted() override;
    // Switches the session's accessibility on, which makes toolkits that
    // wait for it (Qt, Chromium, Electron) expose their trees. There is no
    // prompt on this platform.
    void askForTrust() override;
    std::optional<RunningApplication> frontmostApplication() override;
    ElementRef application(std::int32_t pid) override;
    // The resolution GTK and Qt draw text at, over 72: the settings
    // manager's Xft/DPI, else the Xft.dpi resource, else 96. AT-SPI reports
    // text sizes in points, while frames and bounds are pixels.
    double screenUnitsPerPoint() override;
    // Text and children changes, through an AtspiChangeWatch started on the
    // calling thread (the main thread); nothing when the accessibility bus
    // cannot be reached.
    void watchChanges(std::function<void(std::int32_t pid)> changed) override;

    // Called at most once, on the reading thread, when the accessibility
    // bus this process joined at start has gone and another one answers in
    // its place (the bus was restarted). libatspi stays on its closed
    // connection, and GTK's own accessibility bridge in this process shares
    // it, so nothing here reads again until the program starts afresh. Set
    // before the first read.
    void whenBusReplaced(std::function<void()> replaced);

    struct State;

private:
    explicit AtspiAccessibility(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace tesk::platform::linuxdesktop
