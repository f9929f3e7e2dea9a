// Notifications against a notification server of the test's own on a private
// session bus: what the server is sent, and which clicks reach the handler.

#include "platform/linux/desktop/DbusNotifications.h"
#include "tests/linux/desktop/BusPeer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using tesk::platform::Notification;
using tesk::platform::Notifications;
using tesk::platform::linuxdesktop::DbusNotifications;
using tesk::test::BusPeer;
using tesk::test::spinUntil;

namespace {

constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* iface = "org.freedesktop.Notifications";
constexpr const char* serverXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

struct Received {
    std::string app, summary, body;
    std::vector<std::string> actions;
    int timeout = 0;
};

// A notification server that numbers notifications from 41 and keeps them.
struct Server {
    BusPeer peer;
    std::vector<Received> received;
    bool start() {
        return peer.own("org.freedesktop.Notifications") &&
               peer.serve(serverXml, path, [this](auto&, const std::string& method, GVariant* p) {
                   if (method == "GetCapabilities")
                       return g_variant_new_parsed("(['actions', 'body'],)");
                   Received r;
                   const gchar *app, *icon, *summary, *body;
                   guint32 replaces;
                   GVariantIter* actions;
                   GVariant* hints;
                   gint32 timeout;
                   g_variant_get(p, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                                 &actions, &hints, &timeout);
                   r = {app, summary, body, {}, timeout};
                   const gchar* a;
                   while (g_variant_iter_next(actions, "&s", &a))
                       r.actions.push_back(a);
                   g_variant_iter_free(actions);
                   g_variant_unref(hints);
                   received.push_back(r);
                   return g_variant_new("(u)", guint32(40 + received.size()));
               });
    }
    void click(BusPeer& from, guint32 id, const char* action = "default") {
        from.emit(path, iface, "ActionInvoked", g_variant_new("(us)", id, action));
    }
};

std::optional<bool> authorise(Notifications& n) {
    std::optional<bool> granted;
    n.requestAuthorisation([&](bool g) { granted = g; });
    spinUntil([&] { return granted.has_value(); });
    return granted;
}

TEST(DbusNotifications, AuthorisationFollowsTheServersPresence) {
    DbusNotifications notifications("Tesk", "tesk");
    EXPECT_EQ(authorise(notifications), false);
    Server server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(authorise(notifications), true);
}

TEST(DbusNotifications, PostThenClickRunsTheHandlerWithTheUserInfo) {
    Server server;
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
    server.peer.emit(path, iface, "NotificationClosed", g_variant_new("(uu)", 41u, 2u));
    server.click(server.peer, 41);
    spinUntil([] { return false; }, 0.2);
    EXPECT_EQ(clicks.size(), 2u);
}

TEST(DbusNotifications, AnswersAfterTheOwnerIsGoneAreDropped) {
    Server server;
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
