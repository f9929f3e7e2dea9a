#pragma once
// The notifications seam: authorisation, posting, and the user's click.

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace tesk::platform {

struct Notification {
    std::string identifier;
    std::string title;
    std::string body;
    nlohmann::json userInfo = nlohmann::json::object();
};

// Presentation options while the program is in front (bits).
enum Presentation : unsigned { presentSound = 2, presentBanner = 16 };

class Notifications {
public:
    virtual ~Notifications() = default;

    // Asks for authorisation to show alerts and play sounds; `done` may run
    // on any thread.
    virtual void requestAuthorisation(std::function<void(bool granted)> done) = 0;
    // Shows the notification at once.
    virtual void post(const Notification& notification) = 0;

    struct Handlers {
        // The user clicked a delivered notification; call `complete` once.
        std::function<void(const nlohmann::json& userInfo, std::function<void()> complete)> click;
        // A notification arrives while the program is in front; answer the
        // presentation options.
        std::function<void(std::function<void(unsigned options)> complete)> willPresent;
    };
    virtual void setHandlers(Handlers handlers) = 0;
};

} // namespace tesk::platform
