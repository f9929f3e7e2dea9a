#pragma once
// Notifications kept in a list; the test grants or refuses authorisation and
// clicks delivered ones.

#include "platform/Notifications.h"

#include <optional>
#include <vector>

namespace tesk::platform::sim {

class SimNotifications final : public Notifications {
public:
    void requestAuthorisation(std::function<void(bool granted)> done) override {
        ++requests_;
        done(granted);
    }
    void post(const Notification& notification) override { posted_.push_back(notification); }
    void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }

    // Test controls.
    bool granted = true;
    // Clicks a notification with this user info; true when completed.
    bool click(const nlohmann::json& userInfo) {
        if (!handlers_.click) return false;
        bool completed = false;
        handlers_.click(userInfo, [&completed] { completed = true; });
        return completed;
    }
    std::optional<unsigned> present() {
        if (!handlers_.willPresent) return std::nullopt;
        std::optional<unsigned> options;
        handlers_.willPresent([&options](unsigned o) { options = o; });
        return options;
    }
    const std::vector<Notification>& posted() const { return posted_; }
    int requests() const { return requests_; }

private:
    Handlers handlers_;
    std::vector<Notification> posted_;
    int requests_ = 0;
};

} // namespace tesk::platform::sim
