#pragma once
// A notification server of the test's own on the private session bus: it
// owns org.freedesktop.Notifications, keeps what it is sent (numbering the
// notifications from 41) and sends the click signal a desktop's server sends.

#include "tests/linux/desktop/BusPeer.h"

#include <string>
#include <vector>

namespace tesk::test {

class NotificationServer {
public:
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* iface = "org.freedesktop.Notifications";

    struct Received {
        std::string app, summary, body;
        std::vector<std::string> actions;
        int timeout = 0;
    };

    BusPeer peer;
    std::vector<Received> received;

    bool start() {
        return peer.own("org.freedesktop.Notifications") &&
               peer.serve(xml, path, [this](auto&, const std::string& method, GVariant* p) {
                   if (method == "GetCapabilities")
                       return g_variant_new_parsed("(['actions', 'body'],)");
                   const gchar *app, *icon, *summary, *body;
                   guint32 replaces;
                   GVariantIter* actions;
                   GVariant* hints;
                   gint32 timeout;
                   g_variant_get(p, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                                 &actions, &hints, &timeout);
                   Received r{app, summary, body, {}, timeout};
                   const gchar* a;
                   while (g_variant_iter_next(actions, "&s", &a))
                       r.actions.push_back(a);
                   g_variant_iter_free(actions);
                   g_variant_unref(hints);
                   received.push_back(r);
                   return g_variant_new("(u)", idOf(received.size() - 1));
               });
    }

    // The number the server gave its `index`th notification.
    static guint32 idOf(std::size_t index) { return guint32(41 + index); }

    // The click on a notification, sent as a signal from `from` (the server's
    // own connection, or a stranger's).
    void click(BusPeer& from, guint32 id, const char* action = "default") {
        from.emit(path, iface, "ActionInvoked", g_variant_new("(us)", id, action));
    }

private:
    static constexpr const char* xml = R"(<node>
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
};

} // namespace tesk::test
