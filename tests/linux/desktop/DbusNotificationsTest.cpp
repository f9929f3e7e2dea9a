// Notifications against a notification server of the test's own on a private
// session bus: what the server is sent, and which clicks reach the handler.

#include "platform/linux/desktop/DbusNotifications.h"
#include "tests/linux/desktop/BusPeer.h"
#include "tests/linux/desktop/NotificationServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using tesk::platform::Notification;
using tesk::platform::Notifications;
using tesk::platform::linuxdesktop::DbusNotifications;
using tesk::test::BusPeer;
using tesk::test::NotificationServer;
using tesk::test::spinUntil;

namespace {

std::optional<bool> authorise(Notifications& n) {
    std::optional<bool> granted;
    n.requestAuthorisation([&](bool g) { granted = g; });
    spinUntil([&] { return granted.has_value(); });
    return granted;
}

TEST(DbusNotifications, AuthorisationFollowsTheServersPresence) {
    DbusNotifications notifications("Tesk", "tesk");
    EXPECT_EQ(authorise(notifications), false);
    NotificationServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(authorise(notifications), true);
}

TEST(DbusNotifications, PostThenClickRunsTheHandlerWithTheUserInfo) {
    NotificationServer server;
    ASSERT_TRUE(server.start());
    DbusNotifications notifications("Tesk", "tesk");
    std::vector<nlohmann::json> clicks;
    Notifications::Handlers handlers;
    handlers.click = [&](const nlohmann::json& info, std::function<void()> complete) {
        clicks.push_back(info);
        complete();
    };
    notifications.setHandlers(handlers);

    Notification first{"id-1", "Time to tesk", "Ten new words", {{"open", "lesson"}}};
    Notification second{"id-2", "Tesk", "", nlohmann::json::object()};
    notifications.post(first);
    notifications.post(second);
    ASSERT_TRUE(spinUntil([&] { return server.received.size() == 2; }));
    EXPECT_EQ(server.received[0].app, "Tesk");
    EXPECT_EQ(server.received[0].summary, "Time to tesk");
    EXPECT_EQ(server.received[0].body, "Ten new words");
    EXPECT_EQ(server.received[0].actions, (std::vector<std::string>{"default", "Open"}));
    EXPECT_EQ(server.received[0].timeout, -1);
    // Let the answers (ids 41 and 42) come back before clicking.
    spinUntil([] { return false; }, 0.2);

    // Another program on the bus sends the same signal: not the server.
    BusPeer stranger;
    server.click(stranger, 41);
    // An action other than the click, and an id this program never posted.
    server.click(server.peer, 41, "dismiss-all");
    server.click(server.peer, 7);
    // The real click on the second notification, then the first.
    server.click(server.peer, 42);
    server.click(server.peer, 41);
    ASSERT_TRUE(spinUntil([&] { return clicks.size() == 2; }));
    spinUntil([] { return false; }, 0.2);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], nlohmann::json::object());
    EXPECT_EQ(clicks[1], (nlohmann::json{{"open", "lesson"}}));

    // Once the server says it is closed, a late click is not ours any more.
    server.peer.emit(NotificationServer::path, NotificationServer::iface, "NotificationClosed",
                     g_variant_new("(uu)", 41u, 2u));
    server.click(server.peer, 41);
    spinUntil([] { return false; }, 0.2);
    EXPECT_EQ(clicks.size(), 2u);
}

TEST(DbusNotifications, AnswersAfterTheOwnerIsGoneAreDropped) {
    NotificationServer server;
    ASSERT_TRUE(server.start());
    bool answered = false;
    {
        DbusNotifications notifications("Tesk", "tesk");
        notifications.requestAuthorisation([&](bool) { answered = true; });
        notifications.post({"id", "t", "b", nlohmann::json::object()});
    }
    spinUntil([&] { return server.received.size() == 1; });
    spinUntil([] { return false; }, 0.2);
    EXPECT_FALSE(answered);
}

} // namespace
