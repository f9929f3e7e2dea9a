/*
 * Posts desktop notifications over the session bus and passes clicks on them back to the
 * application. Posting is asynchronous: the id the server answers with becomes the key under which
 * the notification's user info is kept, and later signals carrying that id look the entry up or
 * remove it. Signal subscriptions and pending calls hold only weak references to the shared state,
 * so those that outlive the object do nothing. Replies and signals arrive through the GLib main
 * context, which must be running for them to be handled.
 */
#include "platform/linux/desktop/DbusNotifications.h"

#include <gio/gio.h>

#include <map>

namespace tesk::platform::linuxdesktop {

namespace {
constexpr const char* serverName = "org.freedesktop.Notifications";
constexpr const char* serverPath = "/org/freedesktop/Notifications";
constexpr const char* serverInterface = "org.freedesktop.Notifications";
// In milliseconds; a server that has not answered within two seconds counts as a failed call.
constexpr int callTimeoutMs = 2000;
} // namespace

struct DbusNotifications::State {
    std::string appName;
    std::string iconName;
    // Owned reference; null when the session bus could not be reached, in which case nothing is
    // subscribed or sent.
    GDBusConnection* bus = nullptr;
    guint actionSignal = 0;
    guint closedSignal = 0;
    Handlers handlers;
    // Notifications on screen: the server's id → their user info.
    std::map<guint32, nlohmann::json> delivered;
};

namespace {

using State = DbusNotifications::State;

// What an asynchronous call needs when it comes back, after the owner may be
// gone.
template <typename T> struct Reply {
    std::weak_ptr<State> state;
    T value;
};

void onAction(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
              GVariant* parameters, gpointer data) {
    auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    // The type is checked first because g_variant_get requires a matching format.
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 id = 0;
    const gchar* action = nullptr;
    // The & borrows the string from the parameters, so it is not freed here.
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (std::string(action) != "default") return;
    auto it = state->delivered.find(id);
    if (it == state->delivered.end()) return;
    // A copy, so the handler's argument stays valid even if the entry is replaced or erased while
    // it runs. The click itself leaves the entry; the closing signal removes it.
    auto userInfo = it->second;
    if (state->handlers.click) state->handlers.click(userInfo, [] {});
}

void onClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
              GVariant* parameters, gpointer data) {
    auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    state->delivered.erase(id);
}

// GLib calls this once a subscription is gone and its data is no longer needed.
void deleteWeak(gpointer data) {
    delete static_cast<std::weak_ptr<State>*>(data);
}

guint subscribe(State& state, const std::shared_ptr<State>& owner, const char* member,
                GDBusSignalCallback callback) {
    // A well-known sender name matches only signals from its current owner.
    return g_dbus_connection_signal_subscribe(
        state.bus, serverName, serverInterface, member, serverPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, callback, new std::weak_ptr<State>(owner), deleteWeak);
}

} // namespace

DbusNotifications::DbusNotifications(std::string appName, std::string iconName)
    : state_(std::make_shared<State>()) {
    state_->appName = std::move(appName);
    state_->iconName = std::move(iconName);
    GError* error = nullptr;
    state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!state_->bus) {
        g_clear_error(&error);
        return;
    }
    state_->actionSignal = subscribe(*state_, state_, "ActionInvoked", onAction);
    state_->closedSignal = subscribe(*state_, state_, "NotificationClosed", onClosed);
}

DbusNotifications::~DbusNotifications() {
    // Without a bus the constructor returned before subscribing, so there is nothing to undo.
    if (!state_->bus) return;
    g_dbus_connection_signal_unsubscribe(state_->bus, state_->actionSignal);
    g_dbus_connection_signal_unsubscribe(state_->bus, state_->closedSignal);
    g_object_unref(state_->bus);
}

// Any well-formed answer from the server counts as granted; the capabilities listed are not looked
// at. Without a bus the callback runs at once, before this returns; otherwise it runs later, and
// not at all if the owner has gone by then.
void DbusNotifications::requestAuthorisation(std::function<void(bool granted)> done) {
    if (!state_->bus) return done(false);
    auto* pending = new Reply<std::function<void(bool)>>{state_, std::move(done)};
    g_dbus_connection_call(
        state_->bus, serverName, serverPath, serverInterface, "GetCapabilities", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership, so the pending data is freed on every way out.
            std::unique_ptr<Reply<std::function<void(bool)>>> reply(
                static_cast<Reply<std::function<void(bool)>>*>(data));
            GError* error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(
                reinterpret_cast<GDBusConnection*>(source), result, &error);
            bool granted = answer != nullptr;
            if (answer) g_variant_unref(answer);
            g_clear_error(&error);
            if (reply->state.lock() && reply->value) reply->value(granted);
        },
        pending);
}

void DbusNotifications::post(const Notification& notification) {
    if (!state_->bus) return;
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions go in pairs, key then label; the key is what onAction compares against.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The id 0 asks for a new notification instead of replacing one, and -1 leaves the expiry to
    // the server. The call takes over the floating parameters, so they are not released here.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", state_->appName.c_str(), guint32(0),
                                         state_->iconName.c_str(), notification.title.c_str(),
                                         notification.body.c_str(), &actions, &hints, gint32(-1));
    auto* pending = new Reply<nlohmann::json>{state_, notification.userInfo};
    g_dbus_connection_call(
        state_->bus, serverName, serverPath, serverInterface, "Notify", parameters,
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reply<nlohmann::json>> reply(static_cast<Reply<nlohmann::json>*>(data));
            GError* error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(
                reinterpret_cast<GDBusConnection*>(source), result, &error);
            g_clear_error(&error);
            if (!answer) return;
            guint32 id = 0;
            g_variant_get(answer, "(u)", &id);
            g_variant_unref(answer);
            // If the server answers 7, the user info is stored under 7; a "default" action for 7
            // then hands it to the click handler, and a close of 7 drops it.
            if (auto state = reply->state.lock()) state->delivered[id] = std::move(reply->value);
        },
        pending);
}

void DbusNotifications::setHandlers(Handlers handlers) {
    // Handlers are looked up when a signal arrives, so new ones also serve notifications already
    // posted.
    state_->handlers = std::move(handlers);
}

} // namespace tesk::platform::linuxdesktop
