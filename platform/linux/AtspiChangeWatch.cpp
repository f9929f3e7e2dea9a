/*
 * Turns accessibility signals into calls of one callback that takes the sender's process
 * identifier. start() finds the bus address, opens a connection, then registers and subscribes for
 * each entry of the events table. A signal goes to heard(), which reports at once when the
 * sender's process is cached and otherwise sends an asynchronous question, whose reply answered()
 * caches and reports. The cache and the set of pending names have no lock, as signals and replies
 * are handled on the same thread.
 */
#include "platform/linux/AtspiChangeWatch.h"

#include <gio/gio.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tesk::platform::linuxdesktop {

namespace {

// The events listened for, as the registry names them and as the signals
// that carry them are named.
struct Event {
    const char* registered;
    const char* member;
};
constexpr Event events[] = {{"object:text-changed", "TextChanged"},
                            {"object:children-changed", "ChildrenChanged"}};

// Bus names whose process is known; forgotten all at once beyond this many
// (applications come and go, each with a new name).
constexpr std::size_t maxNames = 256;

// The environment variable wins; otherwise the session bus is asked, waiting at most a second.
// Every failure gives an empty string, on which start() gives up.
std::string busAddress() {
    if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) return env;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return {};
    GVariant* reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    g_object_unref(session);
    if (!reply) return {};
    const gchar* s = nullptr;
    // The "&s" format lends a pointer into the reply, so the text is copied before the reply is
    // released.
    g_variant_get(reply, "(&s)", &s);
    std::string out = s ? s : "";
    g_variant_unref(reply);
    return out;
}

} // namespace

struct AtspiChangeWatch::State {
    GDBusConnection* bus = nullptr;
    std::vector<guint> subscriptions;
    std::function<void(std::int32_t)> changed;
    // A value of 0 marks a name whose process could not be found: its events are dropped without
    // asking again, until the map is cleared.
    std::map<std::string, std::int32_t> pids;
    // Names whose process is being asked for.
    std::set<std::string> asking;

    // The subscriptions hold a bare pointer to this state, so they are removed before the
    // connection and the members go. Without a bus there are none, so the loop never uses a null
    // connection.
    ~State() {
        for (guint id : subscriptions)
            g_dbus_connection_signal_unsubscribe(bus, id);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
    }

    void heard(const std::string& sender) {
        if (sender.empty()) return;
        if (auto it = pids.find(sender); it != pids.end()) {
            if (it->second > 0) changed(it->second);
            return;
        }
        // A burst of events from a new name sends a single question; the events that come before
        // its reply are covered by the one report in answered().
        if (!asking.insert(sender).second) return;
        // Answered on this thread; the question finds this state only
        // while it lives.
        auto* question = new Question{self, sender};
        g_dbus_connection_call(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", sender.c_str()),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes ownership, so the question is freed on every path, also when the state is
                // already gone.
                std::unique_ptr<Question> asked(static_cast<Question*>(data));
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                // Stays 0 when the call fails or times out, which answered() stores as unknown.
                guint32 pid = 0;
                if (reply) {
                    g_variant_get(reply, "(u)", &pid);
                    g_variant_unref(reply);
                }
                if (auto state = asked->state.lock()) state->answered(asked->name, pid);
            },
            question);
    }

    void answered(const std::string& name, guint32 pid) {
        asking.erase(name);
        // Clearing before the insertion keeps the map at 256 names or fewer; a name dropped here
        // is simply asked for again at its next event.
        if (pids.size() >= maxNames) pids.clear();
        // The bus gives an unsigned 32-bit number; one above 2147483647 would not fit the signed
        // type and counts as unknown.
        std::int32_t known = pid > 0 && pid <= guint32(INT32_MAX) ? std::int32_t(pid) : 0;
        pids[name] = known;
        if (known > 0) changed(known);
    }

    struct Question {
        std::weak_ptr<State> state;
        std::string name;
    };
    // Set by start() right after construction. It is weak because a strong reference to itself
    // would keep the state from ever being destroyed.
    std::weak_ptr<State> self;
};

AtspiChangeWatch::AtspiChangeWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}

// Releasing state_ ends the listening through the destructor of State. A reply being handled at
// that moment holds its own reference until it is done.
AtspiChangeWatch::~AtspiChangeWatch() = default;

std::unique_ptr<AtspiChangeWatch>
AtspiChangeWatch::start(std::function<void(std::int32_t pid)> changed) {
    std::string address = busAddress();
    if (address.empty()) return nullptr;
    auto state = std::make_shared<State>();
    state->self = state;
    state->changed = std::move(changed);
    state->bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!state->bus) return nullptr;
    g_dbus_connection_set_exit_on_close(state->bus, FALSE);
    for (const Event& event : events) {
        // Toolkits send an event only while some client has registered for
        // it; the match rule the subscription adds brings it here.
        GVariant* reply = g_dbus_connection_call_sync(
            state->bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
            "org.a11y.atspi.Registry", "RegisterEvent",
            g_variant_new("(s@ass)", event.registered, g_variant_new_strv(nullptr, 0), ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        // A failed registration is tolerated: the subscription is still made, since the signals
        // also come if another client has registered for the event.
        if (reply) g_variant_unref(reply);
        state->subscriptions.push_back(g_dbus_connection_signal_subscribe(
            state->bus, nullptr, "org.a11y.atspi.Event.Object", event.member, nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
               GVariant*,
               gpointer data) { static_cast<State*>(data)->heard(sender ? sender : ""); },
            state.get(), nullptr));
    }
    return std::unique_ptr<AtspiChangeWatch>(new AtspiChangeWatch(std::move(state)));
}

} // namespace tesk::platform::linuxdesktop
