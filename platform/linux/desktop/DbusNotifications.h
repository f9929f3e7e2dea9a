#pragma once
// Notifications through the desktop's notification server
// (org.freedesktop.Notifications on the session bus), spoken to with GDBus.
// Every notification carries the "default" action, which servers invoke when
// the notification itself is clicked; that click reaches the click handler
// with the notification's user info. Only signals from the server that owns
// the name, about notifications this object posted, count.
//
// There is no permission to ask for on this desktop: authorisation is granted
// when a notification server answers, refused when none does. Servers show
// notifications while the program is in front as at any other time, so the
// presentation handler is never asked.

#include "platform/Notifications.h"

#include <memory>

namespace tesk::platform::linuxdesktop {

class DbusNotifications final : public Notifications {
public:
    // `appName` is what the server shows as the sender; `iconName` a themed
    // icon name (may be empty).
    DbusNotifications(std::string appName, std::string iconName);
    ~DbusNotifications() override;
    DbusNotifications(const DbusNotifications&) = delete;
    DbusNotifications& operator=(const DbusNotifications&) = delete;

    void requestAuthorisation(std::function<void(bool granted)> done) override;
    void post(const Notification& notification) override;
    void setHandlers(Handlers handlers) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace tesk::platform::linuxdesktop
