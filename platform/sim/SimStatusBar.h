#pragma once
// A status item that keeps what it was given; the test opens its menu and
// chooses items.

#include "platform/StatusBar.h"

#include <optional>

namespace tesk::platform::sim {

class SimStatusBar final : public StatusBar {
public:
    void createItem() override { item_ = true; }
    bool hasItem() const override { return item_; }
    void setTitle(const std::string& title) override { title_ = title; }
    void setToolTip(const std::string& toolTip) override { toolTip_ = toolTip; }
    void setMenu(const Menu& menu) override {
        menu_ = menu;
        ++menus_;
    }
    void onAction(std::function<void(const MenuItem&)> handler) override {
        action_ = std::move(handler);
    }
    void onMenuWillOpen(std::function<void()> handler) override { willOpen_ = std::move(handler); }

    // Test controls.
    void openMenu() {
        if (willOpen_) willOpen_();
    }
    // Chooses the first enabled item with this title; false when there is none.
    bool choose(const std::string& title) {
        if (!menu_) return false;
        auto* item = menu_->find(title);
        if (!item || !item->enabled || !action_) return false;
        auto copy = *item;
        action_(copy);
        return true;
    }
    const std::string& title() const { return title_; }
    const std::string& toolTip() const { return toolTip_; }
    const std::optional<Menu>& menu() const { return menu_; }
    int menusSet() const { return menus_; }

private:
    bool item_ = false;
    std::string title_;
    std::string toolTip_;
    std::optional<Menu> menu_;
    int menus_ = 0;
    std::function<void(const MenuItem&)> action_;
    std::function<void()> willOpen_;
};

} // namespace tesk::platform::sim
