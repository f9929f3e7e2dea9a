#pragma once
// The workspace seam: other programs as the desktop knows them — running
// copies of this program, activation, opening links and files, installed
// applications — and the news that another application became active.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

struct RunningApp {
    pid_t pid = 0;
    std::string identifier;
    // Where the program lives (an application bundle, or the executable).
    std::optional<std::string> location;
    bool terminated = false;
};

struct InstalledApp {
    std::string identifier;
    std::string name;
    // The icon drawn at 64 × 64 pixels as PNG; empty when unavailable.
    std::vector<std::uint8_t> iconPng;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // Running applications with this identifier (this process included).
    virtual std::vector<RunningApp> runningApplications(const std::string& identifier) const = 0;
    // Brings a running application to the front.
    virtual bool activate(const RunningApp& app) = 0;
    // Opens a web link in the user's default browser.
    virtual bool openURL(const std::string& url) = 0;
    // Opens the links with the application at `location`; `done` (any thread)
    // gets whether it worked.
    virtual void open(const std::vector<std::string>& urls, const std::string& location,
                      std::function<void(bool)> done) = 0;
    // The installed applications, read from the disk; slow, call it in the
    // background.
    virtual std::vector<InstalledApp> installedApplications() const = 0;
    // Another application became active; the handler runs on the main thread
    // while the returned token lives.
    virtual std::shared_ptr<void> onActivateApplication(std::function<void()> handler) = 0;
};

} // namespace tesk::platform
