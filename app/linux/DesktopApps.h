#pragma once
// The browsers' applications as the browser registry needs them, on a
// desktop of desktop entries: an application is its entry (found by its
// desktop-file id, e.g. "firefox-esr"), its path is the entry's file, and it
// is started, and handed files and addresses, the way the entry says.

#include "link/Browsers.h"
#include "platform/linux/desktop/X11Workspace.h"

namespace tesk::app {

class DesktopApps final : public Browsers::Apps {
public:
    explicit DesktopApps(platform::linuxdesktop::X11Workspace& workspace);

    std::optional<std::string> appPath(const std::string& bundleID) const override;
    bool running(const std::string& bundleID) const override;
    std::string iconPNG(const std::string& appPath) const override;
    // Paths become file: URIs; addresses go as they are.
    void openFiles(const std::vector<std::string>& files, const std::string& appPath,
                   std::function<void(bool ok)> done) override;
    void openApp(const std::string& appPath, std::function<void(bool ok)> done) override;

private:
    platform::linuxdesktop::X11Workspace& workspace_;
};

} // namespace tesk::app
