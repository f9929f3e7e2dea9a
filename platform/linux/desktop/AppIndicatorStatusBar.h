#pragma once
// The status item as a StatusNotifierItem in the desktop's tray, made with
// libayatana-appindicator (GTK3): the panel reads the item's icon, its label
// (shown beside the icon where the tray shows labels) and its menu, which is
// exported over D-Bus (com.canonical.dbusmenu) from a GTK menu built from the
// menu model. The tray has no tool tips: the tool tip goes to the item's
// title, which panels show as its name.
//
// Key equivalents show as shortcut labels: Command and Control become Ctrl,
// Option becomes Alt. Items whose state is on or mixed are check items.
// GTK must be initialised before the item is created.

#include "platform/StatusBar.h"

#include <memory>

namespace tesk::platform::linuxdesktop {

class AppIndicatorStatusBar final : public StatusBar {
public:
    // `id` names the item on the bus; `iconName` is a themed icon name, looked
    // up first in `iconFolder` when that is not empty.
    AppIndicatorStatusBar(std::string id, std::string iconName, std::string iconFolder = {});
    ~AppIndicatorStatusBar() override;
    AppIndicatorStatusBar(const AppIndicatorStatusBar&) = delete;
    AppIndicatorStatusBar& operator=(const AppIndicatorStatusBar&) = delete;

    void createItem() override;
    bool hasItem() const override;
    void setTitle(const std::string& title) override;
    void setToolTip(const std::string& toolTip) override;
    void setMenu(const Menu& menu) override;
    void onAction(std::function<void(const MenuItem&)> handler) override;
    void onMenuWillOpen(std::function<void()> handler) override;

    // Changes the icon (a themed name, as above).
    void setIcon(const std::string& iconName);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace tesk::platform::linuxdesktop
