#pragma once
// The application seam: the running program as the desktop sees it — its
// Dock (task bar) presence, icon and badge, main menu, activation, end — and
// the events the desktop sends it (launch, reopen, links, the text service).

#include "platform/Menu.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

enum class ActivationPolicy {
    regular,   // an icon in the Dock / task bar
    accessory, // no icon; windows and the status item only
};

// What the desktop tells the program. The application holds its delegate
// weakly: once the delegate is gone, events are dropped.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    virtual void applicationDidFinishLaunching() {}
    // The user opens the program again; true lets the desktop go on.
    virtual bool applicationShouldHandleReopen(bool /*hasVisibleWindows*/) { return true; }
    virtual std::optional<Menu> applicationDockMenu() { return std::nullopt; }
    // Links handed to the program (its own "tesk:" scheme).
    virtual void applicationOpenURLs(const std::vector<std::string>& /*urls*/) {}
    // The text service: the selection's plain text, absent when it has none.
    virtual void saveToTesk(const std::optional<std::string>& /*text*/) {}
    // An item of the main or Dock menu aimed at the controller was chosen.
    virtual void menuAction(const MenuItem& /*item*/) {}
};

class Application {
public:
    virtual ~Application() = default;

    virtual void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual void setMainMenu(const Menu& menu) = 0;

    // Makes the PNG image at `file` the application's icon; false (and no
    // change) when it cannot be read.
    virtual bool setIconImage(const std::filesystem::path& file) = 0;
    // Puts the application's own icon back; false when there is none.
    virtual bool setDefaultIconImage() = 0;
    // The Dock badge; absent removes it.
    virtual void setBadge(const std::optional<std::string>& label) = 0;

    // Brings the program to the front, ignoring other applications.
    virtual void activate() = 0;
    // Ends the program (after the current main-thread work).
    virtual void terminate() = 0;

    // Runs the application: launch events, then the main loop.
    virtual void run() = 0;
};

} // namespace tesk::platform
