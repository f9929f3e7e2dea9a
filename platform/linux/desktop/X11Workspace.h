#pragma once
// The workspace on an X11 desktop with GIO and GTK:
// - links open in the default browser through GIO (the desktop's own choice
//   of handler, started without a shell);
// - installed applications are the visible desktop entries, each with the
//   identifier the screen reader uses for the same program (the desktop-file
//   id without ".desktop"), its name, and its themed icon drawn as a 64 × 64
//   PNG;
// - running applications are the owners of the window manager's client
//   windows (_NET_CLIENT_LIST, _NET_WM_PID), identified like the front
//   window: GTK application id, else the desktop entry matching WM_CLASS,
//   else WM_CLASS, else the executable's name;
// - activation asks the window manager to activate the application's top
//   window (a _NET_ACTIVE_WINDOW message);
// - the news of another application becoming active comes from changes of
//   the root window's _NET_ACTIVE_WINDOW, read on the main loop.

#include "platform/Loop.h"
#include "platform/Workspace.h"

#include <cstdint>
#include <memory>

namespace tesk::platform::linuxdesktop {

class X11Workspace final : public Workspace {
public:
    // Without an X display the workspace still opens links and lists
    // installed applications; it knows no running applications.
    explicit X11Workspace(Loop& loop);
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    std::vector<RunningApp> runningApplications(const std::string& identifier) const override;
    bool activate(const RunningApp& app) override;
    bool openURL(const std::string& url) override;
    // Starts the program at `location` with the links as its arguments.
    void open(const std::vector<std::string>& urls, const std::string& location,
              std::function<void(bool)> done) override;
    // Safe on any thread.
    std::vector<InstalledApp> installedApplications() const override;
    std::shared_ptr<void> onActivateApplication(std::function<void()> handler) override;

    // The icon size installedApplications draws.
    static constexpr int iconSize = 64;
    // The icon of the desktop entry in `desktopFile` drawn the same way;
    // empty when there is none. Safe on any thread.
    std::vector<std::uint8_t> entryIcon(const std::string& desktopFile) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace tesk::platform::linuxdesktop
