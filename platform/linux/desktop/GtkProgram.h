#pragma once
// The program as a GTK desktop sees it.
//
// There is no Dock here: the task bar lists the program's windows, so the
// accessory policy keeps its windows out of the task bar; the icon image is
// the icon of every window; there is no badge (the tray item's label carries
// the day's count) and no global menu bar, so the main menu is only kept.
//
// The desktop's events reach the delegate as follows. The running copy owns
// the single-instance name: a later copy started plainly asks it to come to
// the front, which is the user opening the program again (reopen); links it
// was started with, and text it saves, are handed over too. Launching runs
// will-finish and did-finish, then delivers the links of the command line
// and, when started to save the selection, the selected text.

#include "platform/Application.h"
#include "platform/Loop.h"
#include "platform/Workspace.h"
#include "platform/linux/desktop/DbusSingleInstance.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::platform::linuxdesktop {

class GtkProgram final : public Application {
public:
    // What the command line asked for.
    struct Launch {
        std::vector<std::string> urls;
        bool saveSelection = false;
    };

    // `iconName` is the program's themed icon. GTK must be initialised.
    GtkProgram(Loop& loop, DbusSingleInstance& instance, std::string iconName, Launch launch);
    ~GtkProgram() override;
    GtkProgram(const GtkProgram&) = delete;
    GtkProgram& operator=(const GtkProgram&) = delete;

    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) override;
    void setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() const override;
    void setMainMenu(const Menu& menu) override;
    bool setIconImage(const std::filesystem::path& file) override;
    bool setDefaultIconImage() override;
    void setBadge(const std::optional<std::string>& label) override;
    void activate() override;
    void terminate() override;
    // Claims the single-instance name, launches, then runs the loop until
    // terminate().
    void run() override;

    const std::optional<std::string>& badge() const { return badge_; }

private:
    void applyPolicy();

    Loop& loop_;
    DbusSingleInstance& instance_;
    std::string iconName_;
    Launch launch_;
    std::shared_ptr<std::weak_ptr<ApplicationDelegate>> delegate_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
    Menu mainMenu_;
    std::optional<std::string> badge_;
    bool terminated_ = false;
};

// The workspace the controller sees: the desktop's own, except that this
// program's running copy is found, activated and handed links through the
// single-instance channel, whatever windows it has (it may have none).
class InstanceWorkspace final : public Workspace {
public:
    InstanceWorkspace(Workspace& desktop, DbusSingleInstance& instance, std::string identifier);

    std::vector<RunningApp> runningApplications(const std::string& identifier) const override;
    bool activate(const RunningApp& app) override;
    bool openURL(const std::string& url) override;
    void open(const std::vector<std::string>& urls, const std::string& location,
              std::function<void(bool)> done) override;
    std::vector<InstalledApp> installedApplications() const override;
    std::shared_ptr<void> onActivateApplication(std::function<void()> handler) override;

private:
    std::optional<RunningApp> runningCopy() const;

    Workspace& desktop_;
    DbusSingleInstance& instance_;
    std::string identifier_;
};

} // namespace tesk::platform::linuxdesktop
