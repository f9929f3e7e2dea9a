#pragma once
// Helpers for tests on a private session bus: a connection of the test's own
// (a panel, a notification server, another program) that can own a name and
// serve an object, and a way to run the main context until something holds.

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tesk::test {

// Runs the default main context until `done` holds or `seconds` pass.
inline bool spinUntil(const std::function<bool()>& done, double seconds = 5) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class BusPeer {
public:
    using MethodHandler = std::function<GVariant*(const std::string& sender,
                                                  const std::string& method, GVariant* params)>;
    // A property's value, or null when there is no such property.
    using PropertyHandler = std::function<GVariant*(const std::string& property)>;

    // A new connection to the session bus of DBUS_SESSION_BUS_ADDRESS.
    BusPeer() {
        const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!address) return;
        bus_ = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~BusPeer() {
        if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
        if (info_) g_dbus_node_info_unref(info_);
        if (bus_) {
            g_dbus_connection_close_sync(bus_, nullptr, nullptr);
            g_object_unref(bus_);
        }
    }
    BusPeer(const BusPeer&) = delete;
    BusPeer& operator=(const BusPeer&) = delete;

    GDBusConnection* bus() const { return bus_; }
    std::string uniqueName() const { return bus_ ? g_dbus_connection_get_unique_name(bus_) : ""; }

    // Takes `name` (without queueing); true when this connection owns it.
    bool own(const std::string& name) {
        GVariant* r = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!r) return false;
        guint32 code = 0;
        g_variant_get(r, "(u)", &code);
        g_variant_unref(r);
        return code == 1;
    }

    // Serves the first interface of `xml` at `path`; methods go to `handler`,
    // whose result (or null for an empty reply) is returned to the caller.
    bool serve(const std::string& xml, const std::string& path, MethodHandler handler,
               PropertyHandler property = {}) {
        handler_ = std::move(handler);
        property_ = std::move(property);
        info_ = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
        if (!info_) return false;
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
               const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
               gpointer data) {
                auto* self = static_cast<BusPeer*>(data);
                GVariant* result = self->handler_(sender ? sender : "", method, params);
                g_dbus_method_invocation_return_value(invocation, result);
            },
            nullptr,
            nullptr,
            {}};
        registration_ = g_dbus_connection_register_object(bus_, path.c_str(), info_->interfaces[0],
                                                          &vtable, this, nullptr, nullptr);
        return registration_ != 0;
    }

    bool emit(const std::string& path, const std::string& interface, const std::string& member,
              GVariant* params) {
        return g_dbus_connection_emit_signal(bus_, nullptr, path.c_str(), interface.c_str(),
                                             member.c_str(), params, nullptr);
    }

    // Calls a method and runs the main context until the answer; null on error
    // (the message is kept in lastError()).
    GVariant* call(const std::string& name, const std::string& path, const std::string& interface,
                   const std::string& method, GVariant* params, double seconds = 5) {
        struct Wait {
            bool done = false;
            GVariant* result = nullptr;
            std::string error;
        } wait;
        g_dbus_connection_call(
            bus_, name.c_str(), path.c_str(), interface.c_str(), method.c_str(), params, nullptr,
            G_DBUS_CALL_FLAGS_NONE, int(seconds * 1000), nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                GError* error = nullptr;
                w->result = g_dbus_connection_call_finish(
                    reinterpret_cast<GDBusConnection*>(source), res, &error);
                if (error) w->error = error->message;
                g_clear_error(&error);
                w->done = true;
            },
            &wait);
        spinUntil([&] { return wait.done; }, seconds + 1);
        lastError_ = wait.error;
        return wait.result;
    }
    const std::string& lastError() const { return lastError_; }

private:
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint registration_ = 0;
    MethodHandler handler_;
    PropertyHandler property_;
    std::string lastError_;
};

// Plays the panel's StatusNotifierWatcher on `bus`: owns its name and records
// the bus name and object path of the item that registers. False when the
// name or the object could not be had.
inline bool serveStatusNotifierWatcher(BusPeer& bus, std::string& itemName, std::string& itemPath) {
    static constexpr const char* xml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  </interface>
</node>)";
    if (!bus.own("org.kde.StatusNotifierWatcher")) return false;
    return bus.serve(
        xml, "/StatusNotifierWatcher",
        [&itemName, &itemPath](const std::string& sender, const std::string& method, GVariant* p) {
            if (method == "RegisterStatusNotifierItem") {
                const gchar* what;
                g_variant_get(p, "(&s)", &what);
                itemName = sender;
                itemPath = what[0] == '/' ? what : "/StatusNotifierItem";
            }
            return static_cast<GVariant*>(nullptr);
        },
        [](const std::string& property) -> GVariant* {
            if (property == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(1);
            if (property == "ProtocolVersion") return g_variant_new_int32(0);
            if (property == "RegisteredStatusNotifierItems") return g_variant_new_strv(nullptr, 0);
            return nullptr;
        });
}

} // namespace tesk::test
