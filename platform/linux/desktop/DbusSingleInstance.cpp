/*
 * Makes one process the owner of a bus name and lets other processes send it three requests: come
 * to the front, open links, save text. The owner's side is claim(), which registers an object and
 * then asks the bus for the name; requests then arrive in onMethod, which answers and calls the
 * matching handler. The other side goes through callRunning(), which sends a request without
 * blocking and reports whether an answer came. Both sides share State, which callbacks hold only
 * weakly, so that a late call or answer finds nothing once the object is gone. Without a bus
 * connection, each operation takes its failure path.
 */
#include "platform/linux/desktop/DbusSingleInstance.h"

#include <gio/gio.h>

namespace tesk::platform::linuxdesktop {

namespace {

// Five seconds, for blocking and asynchronous calls alike. claim(), runningCopy() and the
// destructor block their thread for up to that long if the bus does not reply.
constexpr int callTimeoutMs = 5000;

// GDBus checks incoming arguments against this description before it calls onMethod, so the format
// strings there must match the types given here: a new or changed method needs both places edited.
// The name is put into the XML unescaped, which works because the constructor leaves no bus for an
// id that is not a valid bus name, and claim() then returns before it gets here.
std::string interfaceXml(const std::string& interface) {
    return "<node><interface name='" + interface +
           "'>"
           "<method name='Activate'/>"
           "<method name='Open'><arg type='as' name='urls' direction='in'/></method>"
           "<method name='SaveText'><arg type='s' name='text' direction='in'/></method>"
           "</interface></node>";
}

// "org.tesk.Tesk" → "/org/tesk/Tesk"
std::string objectPath(const std::string& appId) {
    std::string path = "/" + appId;
    for (auto& c : path)
        if (c == '.') c = '/';
    // Bus names may contain hyphens but object paths may not, so "org.my-app.Tesk" becomes
    // "/org/my_app/Tesk". Both copies derive the path from the same id and so must use the same
    // rule.
    for (auto& c : path)
        if (c == '-') c = '_';
    return path;
}

} // namespace

struct DbusSingleInstance::State {
    std::string name;
    std::string path;
    std::string interface;
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* info = nullptr;
    guint registration = 0;
    bool owner = false;
    Handlers handlers;
};

namespace {

using State = DbusSingleInstance::State;

void onMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
              GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    // The registration holds a weak pointer, so a call dispatched after the object's end finds
    // nothing here. While a handler runs, this local shared pointer keeps State alive, even if the
    // handler destroys the DbusSingleInstance.
    auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    // Answer first: the handler may take its time (show a window, load a page).
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // The caller has had its answer by now, so to it success means that the request arrived, not
    // that a handler existed or did the work.
    if (!state) return;
    std::string name = method;
    if (name == "Activate") {
        if (state->handlers.activate) state->handlers.activate();
    } else if (name == "Open") {
        std::vector<std::string> urls;
        GVariantIter* it = nullptr;
        g_variant_get(parameters, "(as)", &it);
        const gchar* url;
        // "&s" lends a pointer into the message instead of allocating a string; emplace_back makes
        // the copy that the handler receives. The iterator itself was allocated by g_variant_get
        // and has to be freed.
        while (g_variant_iter_next(it, "&s", &url))
            urls.emplace_back(url);
        g_variant_iter_free(it);
        if (state->handlers.open) state->handlers.open(urls);
    } else if (name == "SaveText") {
        const gchar* text = nullptr;
        g_variant_get(parameters, "(&s)", &text);
        if (state->handlers.saveText) state->handlers.saveText(text);
    }
}

// The two null entries are the property getter and setter: the interface declares no properties.
const GDBusInterfaceVTable vtable = {onMethod, nullptr, nullptr, {}};

} // namespace

DbusSingleInstance::DbusSingleInstance(std::string appId) : state_(std::make_shared<State>()) {
    state_->name = appId;
    state_->path = objectPath(appId);
    state_->interface = appId + ".Instance";
    // A unique name such as ":1.5" also passes g_dbus_is_name, but the bus hands those out itself
    // and nobody can request one, so it is turned away separately. In both cases bus stays null,
    // which is the state the other methods test for.
    if (!g_dbus_is_name(appId.c_str()) || g_dbus_is_unique_name(appId.c_str())) return;
    state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

DbusSingleInstance::~DbusSingleInstance() {
    if (!state_->bus) return;
    if (state_->registration)
        g_dbus_connection_unregister_object(state_->bus, state_->registration);
    // The session connection is shared within the process and may outlive this object, so dropping
    // our reference does not give up the name. It is released explicitly, and only if this object
    // had obtained it.
    if (state_->owner) {
        GVariant* r = g_dbus_connection_call_sync(
            state_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ReleaseName", g_variant_new("(s)", state_->name.c_str()), nullptr,
            G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr);
        if (r) g_variant_unref(r);
    }
    if (state_->info) g_dbus_node_info_unref(state_->info);
    g_object_unref(state_->bus);
}

bool DbusSingleInstance::claim(Handlers handlers) {
    if (!state_->bus) return false;
    // A repeated claim by the owner succeeds at once and leaves the first handlers in place; the
    // new ones are discarded.
    if (state_->owner) return true;
    state_->handlers = std::move(handlers);
    // Serve the interface before taking the name, so that no request finds
    // the name without the object.
    if (!state_->registration) {
        // The object stays registered when the name turns out to be taken, so a later claim()
        // skips this block, replaces the handlers and only asks for the name again.
        state_->info =
            g_dbus_node_info_new_for_xml(interfaceXml(state_->interface).c_str(), nullptr);
        if (!state_->info) return false;
        state_->registration = g_dbus_connection_register_object(
            state_->bus, state_->path.c_str(), state_->info->interfaces[0], &vtable,
            new std::weak_ptr<State>(state_),
            [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); }, nullptr);
        if (!state_->registration) return false;
    }
    // Take the name without queueing for it: either this copy owns it now, or
    // another one does.
    constexpr guint32 doNotQueue = 4, primaryOwner = 1;
    GVariant* r = g_dbus_connection_call_sync(
        state_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", state_->name.c_str(), doNotQueue),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr);
    if (!r) return false;
    guint32 code = 0;
    g_variant_get(r, "(u)", &code);
    g_variant_unref(r);
    // Any reply other than primary owner counts as not owning the name, and so does a failed call,
    // which returned above.
    state_->owner = code == primaryOwner;
    return state_->owner;
}

// Asks the bus which process stands behind the name. The owner gets nullopt without a call, since
// the answer would be its own process id; when nobody owns the name the bus replies with an error,
// which also ends as nullopt.
std::optional<pid_t> DbusSingleInstance::runningCopy() const {
    if (!state_->bus || state_->owner) return std::nullopt;
    GVariant* r = g_dbus_connection_call_sync(
        state_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", state_->name.c_str()),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr);
    if (!r) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(r, "(u)", &pid);
    g_variant_unref(r);
    return pid_t(pid);
}

// Takes over `parameters`, a floating GVariant or null for a method without arguments; it is typed
// void* so that the header needs no GLib types. Without a bus `done` runs before this returns,
// otherwise later from the main context, and not at all if this object is destroyed before the
// answer.
void DbusSingleInstance::callRunning(const char* method, void* parameters,
                                     std::function<void(bool)> done) {
    auto* params = static_cast<GVariant*>(parameters);
    if (!state_->bus) {
        // No call will consume the floating reference, so it is made a real one and dropped, which
        // frees the value.
        if (params) g_variant_unref(g_variant_ref_sink(params));
        if (done) done(false);
        return;
    }
    struct Pending {
        std::weak_ptr<State> state;
        std::function<void(bool)> done;
    };
    // No auto-start: only a copy that is already running may answer.
    g_dbus_connection_call(
        state_->bus, state_->name.c_str(), state_->path.c_str(), state_->interface.c_str(), method,
        params, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership first, so that the record is freed on every way out of the callback.
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GVariant* answer = g_dbus_connection_call_finish(
                reinterpret_cast<GDBusConnection*>(source), result, nullptr);
            if (answer) g_variant_unref(answer);
            // After the unref `answer` is only compared with null, not read: an error or a timeout
            // left it null, and that becomes false.
            if (pending->state.lock() && pending->done) pending->done(answer != nullptr);
        },
        new Pending{state_, std::move(done)});
}

void DbusSingleInstance::activateRunning(std::function<void(bool)> done) {
    callRunning("Activate", nullptr, std::move(done));
}

// Bad links are dropped one by one: of three links with one not UTF-8, two are sent. If none
// remains, an empty list still goes out, and `done` reports whether that was answered.
void DbusSingleInstance::openInRunning(const std::vector<std::string>& urls,
                                       std::function<void(bool)> done) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (auto& url : urls)
        // Text that is not UTF-8 cannot travel on the bus: such a link is skipped.
        if (g_utf8_validate(url.c_str(), gssize(url.size()), nullptr))
            g_variant_builder_add(&list, "s", url.c_str());
    callRunning("Open", g_variant_new("(as)", &list), std::move(done));
}

void DbusSingleInstance::saveTextInRunning(const std::string& text,
                                           std::function<void(bool)> done) {
    // Text is refused as a whole, since a part of it would be a wrong note to save. Validation
    // with an explicit length also rejects an embedded zero byte, at which c_str() would otherwise
    // cut the text short.
    if (!g_utf8_validate(text.c_str(), gssize(text.size()), nullptr)) {
        if (done) done(false);
        return;
    }
    callRunning("SaveText", g_variant_new("(s)", text.c_str()), std::move(done));
}

} // namespace tesk::platform::linuxdesktop
