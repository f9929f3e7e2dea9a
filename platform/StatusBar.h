#pragma once
// The status item seam: one item in the desktop's status area (menu bar on
// macOS, the notification area on Linux) with a title, a tool tip and a menu.

#include "platform/Menu.h"

#include <functional>
#include <string>

namespace tesk::platform {

class StatusBar {
public:
    virtual ~StatusBar() = default;

    // Creates the item (variable length). Later calls do nothing.
    virtual void createItem() = 0;
    virtual bool hasItem() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setToolTip(const std::string& toolTip) = 0;
    // Replaces the item's menu.
    virtual void setMenu(const Menu& menu) = 0;

    // Called on the main thread with the chosen item (a copy).
    virtual void onAction(std::function<void(const MenuItem&)> handler) = 0;
    // Called on the main thread each time the menu is about to open.
    virtual void onMenuWillOpen(std::function<void()> handler) = 0;
};

} // namespace tesk::platform
