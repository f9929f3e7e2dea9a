#include "platform/linux/AtspiAccessibility.h"

#include "platform/linux/AppIdentity.h"
#include "platform/linux/AtspiBulkReads.h"
#include "platform/linux/AtspiChangeWatch.h"
#include "platform/linux/AtspiShared.h"
#include "platform/linux/AtspiStyle.h"
#include "platform/linux/DesktopFiles.h"
#include "platform/linux/TextOffsets.h"
#include "platform/linux/WindowOnlyElement.h"
#include "platform/linux/settings/XSettings.h"
#include "platform/linux/xcb/XcbProperties.h"
#include "platform/linux/xres/WindowCreator.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <gio/gio.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace tesk::platform::linuxdesktop {

namespace {

// The longest text taken from one element, in characters. The scanner skips
// texts over 5000 grapheme clusters anyway; cutting far above that keeps a
// huge document from being sent over the bus on every scan.
constexpr int maxTextCharacters = 40000;

using atspi::Answering;

// Collects a GError for one call and frees it; a call that failed only
// after most of the time-out marks its application as not answering.
class CallError {
public:
    explicit CallError(Answering* answering = nullptr) : answering_(answering) {}
    CallError(const CallError&) = delete;
    CallError& operator=(const CallError&) = delete;
    ~CallError() { clear(); }
    GError** out() {
        clear();
        start_ = std::chrono::steady_clock::now();
        return &error_;
    }
    bool failed() {
        if (error_ && answering_ && answering_->yes) {
            auto waited = std::chrono::steady_clock::now() - start_;
            if (waited >= std::chrono::milliseconds(atspi::timeoutMs() * 4 / 5))
                answering_->yes = false;
        }
        return error_ != nullptr;
    }
    void clear() {
        if (error_) g_error_free(error_);
        error_ = nullptr;
    }

private:
    GError* error_ = nullptr;
    Answering* answering_ = nullptr;
    std::chrono::steady_clock::time_point start_;
};

// Owns one GObject reference.
template <typename T> class GRef {
public:
    GRef() = default;
    explicit GRef(T* p) : p_(p) {}
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    GRef& operator=(GRef&& o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GRef() {
        if (p_) g_object_unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

std::string takeString(gchar* s) {
    if (!s) return {};
    std::string out(s);
    g_free(s);
    return out;
}

std::u16string utf16(std::string_view utf8) {
    return TextOffsets(utf8).text();
}

// A rectangle from AT-SPI (freed here); absent when missing or of negative
// size.
std::optional<Rect> frameFrom(AtspiRect* r) {
    if (!r) return std::nullopt;
    auto out = atspi::frameFrom(r->x, r->y, r->width, r->height);
    g_free(r);
    return out;
}

// The rectangle of a text range (freed here); absent also when off screen.
std::optional<Rect> boundsFrom(AtspiRect* r) {
    if (!r) return std::nullopt;
    auto out = atspi::boundsFrom(r->x, r->y, r->width, r->height);
    g_free(r);
    return out;
}

// An element handle. A handle without an object (a password manager's, or
// an application that has no accessible) answers nothing.
class AtspiElement final : public Element {
public:
    AtspiElement(AtspiAccessible* object, std::shared_ptr<Answering> answering,
                 bool isApplication = false)
        : object_(object), answering_(std::move(answering)), application_(isApplication) {
        if (object_) g_object_ref(object_);
    }
    ~AtspiElement() override {
        if (object_) g_object_unref(object_);
    }
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;

    // The child window in the active state. A toolkit that marks none
    // active while it is in front (focus in transition) still has one
    // window showing: that one, when it is the only one.
    ElementRef focusedWindow() override {
        if (!live() || !application_) return nullptr;
        CallError error(answering_.get());
        gint count = atspi_accessible_get_child_count(object_, error.out());
        if (error.failed() || count <= 0) return nullptr;
        std::vector<std::shared_ptr<AtspiElement>> showing;
        for (gint i = 0; i < std::min(count, 64); ++i) {
            GRef<AtspiAccessible> child(
                atspi_accessible_get_child_at_index(object_, i, error.out()));
            bool failed = error.failed();
            if (!answering_->yes) return nullptr;
            if (failed || !child) continue;
            auto element = std::make_shared<AtspiElement>(child.get(), answering_);
            if (element->hasState(ATSPI_STATE_ACTIVE)) return element;
            if (element->hasState(ATSPI_STATE_SHOWING)) showing.push_back(element);
        }
        return showing.size() == 1 ? showing.front() : nullptr;
    }

    void setMessagingTimeout(double seconds) override {
        if (!(seconds > 0)) return;
        int ms = int(std::clamp(seconds * 1000.0, 1.0, 600000.0));
        atspi::setTimeoutMs(ms);
        atspi_set_timeout(ms, std::max(ms, 1000));
    }

    std::optional<std::string> role() override {
        auto r = atspiRole();
        if (!r) return std::nullopt;
        return atspi::roleName(
            *r, [&] { return hasTextInterface(); }, [&] { return hasState(ATSPI_STATE_EDITABLE); },
            [&] { return parentHasTextInterface(); });
    }

    std::optional<std::vector<ElementRef>> children() override {
        if (!live()) return std::nullopt;
        CallError error(answering_.get());
        gint count = atspi_accessible_get_child_count(object_, error.out());
        if (error.failed() || count < 0) return std::nullopt;
        std::vector<ElementRef> out;
        out.reserve(std::size_t(count));
        for (gint i = 0; i < count; ++i) {
            GRef<AtspiAccessible> child(
                atspi_accessible_get_child_at_index(object_, i, error.out()));
            bool failed = error.failed();
            if (!answering_->yes) return std::nullopt;
            if (failed || !child) continue;
            out.push_back(std::make_shared<AtspiElement>(child.get(), answering_));
        }
        return out;
    }

    // AT-SPI does not tell scrolled-away children apart cheaply (a state
    // read per child); hidden ones report an off-screen frame instead, which
    // the scanner's window clip drops.
    std::optional<std::vector<ElementRef>> visibleChildren() override { return std::nullopt; }

    std::optional<std::u16string> value() override {
        const TextOffsets* t = text();
        if (!t) return std::nullopt;
        return t->text();
    }

    std::optional<std::u16string> title() override {
        if (!live()) return std::nullopt;
        CallError error(answering_.get());
        gchar* name = atspi_accessible_get_name(object_, error.out());
        if (error.failed() || !name) {
            g_free(name);
            return std::nullopt;
        }
        return utf16(takeString(name));
    }

    std::optional<bool> editable() override {
        if (!readStates()) return std::nullopt;
        return hasState(ATSPI_STATE_EDITABLE);
    }

    std::optional<Rect> frame() override {
        if (!live()) return std::nullopt;
        GRef<AtspiComponent> component(atspi_accessible_get_component_iface(object_));
        if (!component) return std::nullopt;
        CallError error(answering_.get());
        AtspiRect* r =
            atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
        if (error.failed()) {
            g_free(r);
            return std::nullopt;
        }
        return frameFrom(r);
    }

    std::optional<Rect> boundsForRange(int location, int length) override {
        const TextOffsets* t = text();
        if (!t || !live() || location < 0 || length <= 0) return std::nullopt;
        int start = t->characterAt(location);
        int end = t->characterEndAt(location + length);
        if (end <= start) return std::nullopt;
        CallError error(answering_.get());
        AtspiRect* r = atspi_text_get_range_extents(textInterface_.get(), start, end,
                                                    ATSPI_COORD_TYPE_SCREEN, error.out());
        if (error.failed()) {
            g_free(r);
            return std::nullopt;
        }
        return boundsFrom(r);
    }

    std::optional<AttributedText> attributedStringForRange(int location, int length) override {
        const TextOffsets* t = text();
        if (!t || !live() || location < 0 || length < 0) return std::nullopt;
        const std::u16string& whole = t->text();
        if (std::size_t(location) > whole.size()) return std::nullopt;
        AttributedText out;
        out.string = whole.substr(std::size_t(location), std::size_t(length));
        if (out.string.empty()) return out;
        CallError error(answering_.get());
        gint runStart = 0, runEnd = 0;
        GHashTable* table = atspi_text_get_attribute_run(
            textInterface_.get(), t->characterAt(location), TRUE, &runStart, &runEnd, error.out());
        if (error.failed() || !table) {
            if (table) g_hash_table_unref(table);
            return out;
        }
        AtspiStyle::Attributes attributes;
        GHashTableIter it;
        gpointer key = nullptr, value = nullptr;
        g_hash_table_iter_init(&it, table);
        while (g_hash_table_iter_next(&it, &key, &value)) {
            if (key && value)
                attributes.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
        }
        g_hash_table_unref(table);
        out.font = AtspiStyle::font(attributes);
        out.foreground = AtspiStyle::foreground(attributes);
        return out;
    }

private:
    bool live() const { return object_ && answering_ && answering_->yes; }

    std::optional<AtspiRole> atspiRole() {
        if (!live()) return std::nullopt;
        if (!role_) {
            CallError error(answering_.get());
            AtspiRole r = atspi_accessible_get_role(object_, error.out());
            if (error.failed()) return std::nullopt;
            role_ = r;
        }
        return role_;
    }

    bool hasTextInterface() {
        if (!live()) return false;
        GRef<AtspiText> t(atspi_accessible_get_text_iface(object_));
        return bool(t);
    }

    bool parentHasTextInterface() {
        if (!live()) return false;
        CallError error(answering_.get());
        GRef<AtspiAccessible> parent(atspi_accessible_get_parent(object_, error.out()));
        if (error.failed() || !parent) return false;
        GRef<AtspiText> t(atspi_accessible_get_text_iface(parent.get()));
        return bool(t);
    }

    bool readStates() {
        if (!live()) return false;
        if (!states_) states_ = GRef<AtspiStateSet>(atspi_accessible_get_state_set(object_));
        return bool(states_);
    }

    bool hasState(AtspiStateType state) {
        return readStates() && atspi_state_set_contains(states_.get(), state);
    }

    // The element's text with its offsets, read once per handle; null when
    // the element has no text interface or the read fails.
    const TextOffsets* text() {
        if (textRead_) return text_ ? &*text_ : nullptr;
        textRead_ = true;
        if (!live()) return nullptr;
        textInterface_ = GRef<AtspiText>(atspi_accessible_get_text_iface(object_));
        if (!textInterface_) return nullptr;
        CallError error(answering_.get());
        gint count = atspi_text_get_character_count(textInterface_.get(), error.out());
        if (error.failed() || count < 0) return nullptr;
        if (count == 0) {
            text_.emplace("");
            return &*text_;
        }
        gchar* s = atspi_text_get_text(textInterface_.get(), 0, std::min(count, maxTextCharacters),
                                       error.out());
        if (error.failed() || !s) {
            g_free(s);
            return nullptr;
        }
        text_.emplace(takeString(s));
        return &*text_;
    }

    AtspiAccessible* object_ = nullptr;
    std::shared_ptr<Answering> answering_;
    bool application_ = false;
    std::optional<AtspiRole> role_;
    GRef<AtspiStateSet> states_;
    bool textRead_ = false;
    GRef<AtspiText> textInterface_;
    std::optional<TextOffsets> text_;
};

std::string executableOf(std::int32_t pid) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return {};
    return exe.filename().string();
}

} // namespace

struct AtspiAccessibility::State {
    static constexpr auto desktopFilesMaxAge = std::chrono::seconds(60);

    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t xsettingsSelection = XCB_ATOM_NONE;
    xcb_atom_t xsettingsSettings = XCB_ATOM_NONE;
    bool atspiReady = false;
    // Whether the X server names the creator of a window (X-Resource 1.2).
    bool windowCreators = false;
    // Told when the accessibility bus was replaced; `busReplacedTold` once
    // it has been, `busChecked` when the closed connection last led to
    // asking for a new bus.
    std::function<void()> busReplaced;
    bool busReplacedTold = false;
    std::chrono::steady_clock::time_point busChecked;
    // libatspi's connections are watched from this context, which no main
    // loop runs: the thread that reads handles what they deliver, so that
    // the program's main loop never dispatches them beside a read on
    // another thread.
    GMainContext* context = nullptr;
    // Used on the main thread only, never by the reads.
    std::unique_ptr<AtspiChangeWatch> changes;

    // Handles what libatspi's connections received since the last read
    // (registry signals, replies it deferred), on the reading thread.
    void handleDeferred() {
        if (!context) return;
        for (int i = 0; i < 1000 && g_main_context_iteration(context, FALSE); ++i) {
        }
    }
    // Absent when the accessibility bus could not be reached for them.
    std::unique_ptr<AtspiBulkReads> bulk;
    Reads reads = Reads::bulk;
    // When the bulk reads' connection was last tried (the accessibility bus
    // may come up after this object, when accessibility is switched on).
    std::chrono::steady_clock::time_point bulkTried;

    // The bulk reads' connection; tried again at most every ten seconds
    // while there is none.
    AtspiBulkReads* bulkReads() {
        auto now = std::chrono::steady_clock::now();
        if (!bulk && atspiReady && now - bulkTried > std::chrono::seconds(10)) {
            bulkTried = now;
            bulk = AtspiBulkReads::connect();
        }
        return bulk.get();
    }
    std::optional<DesktopFiles> desktopFiles;
    std::chrono::steady_clock::time_point desktopFilesRead;
    // The last application found in front and whether it is never read.
    std::int32_t frontPid = 0;
    bool frontNeverRead = false;

    ~State() {
        if (x) xcb_disconnect(x);
    }

    xcb_atom_t intern(const char* name) { return internAtom(x, name); }

    // Connects to the X display named by DISPLAY; false when that fails.
    bool connect() {
        if (x) xcb_disconnect(x);
        int screenNumber = 0;
        x = xcb_connect(nullptr, &screenNumber);
        if (!x || xcb_connection_has_error(x)) return false;
        xcb_screen_t* screen = screenOf(x, screenNumber);
        if (!screen) return false;
        root = screen->root;
        activeWindow = intern("_NET_ACTIVE_WINDOW");
        wmPid = intern("_NET_WM_PID");
        gtkApplicationId = intern("_GTK_APPLICATION_ID");
        utf8String = intern("UTF8_STRING");
        const std::string selection = "_XSETTINGS_S" + std::to_string(screenNumber);
        xsettingsSelection = intern(selection.c_str());
        xsettingsSettings = intern("_XSETTINGS_SETTINGS");
        windowCreators = windowCreatorsKnown(x);
        return true;
    }

    // The process a top-level window belongs to: its _NET_WM_PID, else
    // (plain Xlib programs never set one) the client that created it.
    std::optional<std::uint32_t> ownerPid(xcb_window_t window) {
        if (auto pid = windowValue(x, window, wmPid, XCB_ATOM_CARDINAL); pid && *pid != 0)
            return pid;
        if (!windowCreators) return std::nullopt;
        if (auto pid = windowCreatorPid(x, window)) return std::uint32_t(*pid);
        return std::nullopt;
    }

    // When libatspi's connection to the accessibility bus has closed and a
    // new bus answers, tells `busReplaced` (once). A closed connection is
    // checked against the session's bus at most every two seconds.
    void checkBus() {
        if (!atspiReady || busReplacedTold || !busReplaced) return;
        // The connection libatspi reads through is the one its desktop
        // object answers on (atspi_get_a11y_bus() would open a new one in
        // its place, which libatspi itself never uses).
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return;
        const AtspiApplication* registry = ATSPI_OBJECT(desktop)->app;
        const bool connected =
            !registry || !registry->bus || dbus_connection_get_is_connected(registry->bus);
        g_object_unref(desktop);
        if (connected) return;
        auto now = std::chrono::steady_clock::now();
        if (busChecked.time_since_epoch().count() != 0 &&
            now - busChecked < std::chrono::seconds(2))
            return;
        busChecked = now;
        if (!newBusAnswers()) return;
        busReplacedTold = true;
        busReplaced();
    }

    // Whether the session names an accessibility bus that accepts a
    // connection and answers on it. The bus is not started for this: it
    // comes back when the session or an application asks for it.
    static bool newBusAnswers() {
        CallError error;
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
        if (!session) return false;
        GVariant* reply = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, error.out());
        g_object_unref(session);
        if (!reply) return false;
        const gchar* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        std::string where = address ? address : "";
        g_variant_unref(reply);
        if (where.empty()) return false;
        // Joining the bus (its Hello) is the answer asked for.
        GDBusConnection* next = g_dbus_connection_new_for_address_sync(
            where.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, error.out());
        if (!next) return false;
        g_dbus_connection_close_sync(next, nullptr, nullptr);
        g_object_unref(next);
        return true;
    }

    // The installed desktop entries, read again when a window finds none
    // and the last reading is a minute old (an application installed since).
    const DesktopFiles& desktop(const AppIdentity& identity) {
        auto now = std::chrono::steady_clock::now();
        bool stale = desktopFiles && now - desktopFilesRead > desktopFilesMaxAge &&
                     identity.gtkApplicationId.empty() &&
                     !desktopFiles->match(identity.wmInstance, identity.wmClass);
        if (!desktopFiles || stale) {
            desktopFiles = DesktopFiles::scan(DesktopFiles::dataFolders());
            desktopFilesRead = now;
        }
        return *desktopFiles;
    }

    // The frame of the window in front when it belongs to `pid`: the
    // root's child that holds it (the window manager's frame, or the window
    // itself without one), in root pixels, its border included. Absent
    // when another process's window is in front or the window is gone.
    std::optional<Rect> activeFrame(std::int32_t pid) {
        auto active = windowValue(x, root, activeWindow, XCB_ATOM_WINDOW);
        if (!active || *active == 0) return std::nullopt;
        auto owner = ownerPid(*active);
        if (!owner || *owner != std::uint32_t(pid)) return std::nullopt;
        xcb_window_t window = *active;
        for (int depth = 0;; ++depth) {
            if (depth == 64) return std::nullopt;
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr);
            if (!tree) return std::nullopt;
            xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == root || parent == XCB_WINDOW_NONE) break;
            window = parent;
        }
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(x, xcb_get_geometry(x, window), nullptr);
        if (!geometry) return std::nullopt;
        int border = geometry->border_width;
        Rect frame{double(geometry->x), double(geometry->y), double(geometry->width + 2 * border),
                   double(geometry->height + 2 * border)};
        free(geometry);
        if (!(frame.width > 0 && frame.height > 0)) return std::nullopt;
        return frame;
    }

    // A property call on org.a11y.Bus's status object on the session bus.
    GVariant* statusCall(const char* method, GVariant* parameters, const GVariantType* replyType) {
        CallError error;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
        if (!bus) {
            if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", method,
            parameters, replyType, G_DBUS_CALL_FLAGS_NONE, 500, nullptr, error.out());
        g_object_unref(bus);
        return reply;
    }
};

double AtspiAccessibility::screenUnitsPerPoint() {
    State& s = *state_;
    if (xcb_connection_has_error(s.x) && !s.connect()) return 96.0 / 72;
    XSettings::Settings settings;
    if (s.xsettingsSelection != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            s.x, xcb_get_selection_owner(s.x, s.xsettingsSelection), nullptr);
        if (owner && owner->owner != XCB_WINDOW_NONE) {
            if (auto blob = windowProperty(s.x, owner->owner, s.xsettingsSettings,
                                           XCB_GET_PROPERTY_TYPE_ANY, 65536))
                settings = XSettings::parse(*blob);
        }
        free(owner);
    }
    auto resources =
        windowProperty(s.x, s.root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 65536).value_or("");
    return XSettings::dotsPerInch(settings, resources) / 72;
}

std::unique_ptr<AtspiAccessibility> AtspiAccessibility::create() {
    auto state = std::make_unique<State>();
    if (!state->connect()) return nullptr;

    int result = atspi_init();
    state->atspiReady = result == 0 || result == 1;
    if (state->atspiReady) {
        state->context = g_main_context_new();
        atspi_set_main_context(state->context);
    }
    // The default waits 15 s for an application that does not answer.
    if (state->atspiReady) atspi_set_timeout(atspi::timeoutMs(), 1000);
    if (state->atspiReady) {
        state->bulkTried = std::chrono::steady_clock::now();
        state->bulk = AtspiBulkReads::connect();
    }
    return std::unique_ptr<AtspiAccessibility>(new AtspiAccessibility(std::move(state)));
}

AtspiAccessibility::AtspiAccessibility(std::unique_ptr<State> state) : state_(std::move(state)) {}

AtspiAccessibility::~AtspiAccessibility() {
    if (state_->atspiReady) atspi_exit();
    if (state_->context) g_main_context_unref(state_->context);
}

void AtspiAccessibility::watchChanges(std::function<void(std::int32_t pid)> changed) {
    state_->changes.reset();
    if (state_->atspiReady && changed)
        state_->changes = AtspiChangeWatch::start(std::move(changed));
}

void AtspiAccessibility::whenBusReplaced(std::function<void()> replaced) {
    state_->busReplaced = std::move(replaced);
}

void AtspiAccessibility::setReads(Reads reads) {
    state_->reads = reads;
}

bool AtspiAccessibility::trusted() {
    if (!state_->atspiReady) return false;
    GVariant* reply = state_->statusCall(
        "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"));
    if (!reply) return false;
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    bool on = inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN) &&
              g_variant_get_boolean(inner);
    if (inner) g_variant_unref(inner);
    g_variant_unref(reply);
    return on;
}

void AtspiAccessibility::askForTrust() {
    GVariant* reply = state_->statusCall(
        "Set", g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
        nullptr);
    if (reply) g_variant_unref(reply);
}

std::optional<RunningApplication> AtspiAccessibility::frontmostApplication() {
    State& s = *state_;
    // The X server went away (or restarted): try once to connect again.
    if (xcb_connection_has_error(s.x) && !s.connect()) return std::nullopt;
    auto active = windowValue(s.x, s.root, s.activeWindow, XCB_ATOM_WINDOW);
    if (!active || *active == 0) return std::nullopt;
    auto pid = s.ownerPid(*active);
    if (!pid || *pid == 0 || *pid > std::uint32_t(INT32_MAX)) return std::nullopt;

    AppIdentity identity;
    if (auto id = windowProperty(s.x, *active, s.gtkApplicationId, s.utf8String))
        identity.gtkApplicationId = id->substr(0, id->find('\0'));
    if (auto wmClass = windowProperty(s.x, *active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        // "instance\0class\0"
        std::size_t nul = wmClass->find('\0');
        identity.wmInstance = wmClass->substr(0, nul);
        if (nul != std::string::npos) {
            std::string rest = wmClass->substr(nul + 1);
            identity.wmClass = rest.substr(0, rest.find('\0'));
        }
    }
    RunningApplication app;
    app.pid = std::int32_t(*pid);
    identity.executable = executableOf(app.pid);
    app.identifier = identity.identifier(s.desktop(identity));
    s.frontPid = app.pid;
    s.frontNeverRead = identity.isPasswordManager(app.identifier);
    return app;
}

ElementRef AtspiAccessibility::application(std::int32_t pid) {
    State& s = *state_;
    auto none = std::make_shared<AtspiElement>(nullptr, nullptr, true);
    if (!s.atspiReady || pid <= 0) return none;
    if ((pid == s.frontPid && s.frontNeverRead) || isPasswordManagerName(executableOf(pid)))
        return none;
    s.handleDeferred();
    s.checkBus();
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return none;
    // The registry's list of applications changes through events that are
    // only seen while a main loop runs; read it afresh.
    atspi_accessible_clear_cache(desktop);
    CallError error;
    gint count = atspi_accessible_get_child_count(desktop, error.out());
    const bool listed = !error.failed() && count >= 0;
    bool matched = false;
    ElementRef found = none;
    for (gint i = 0; !error.failed() && i < count; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, error.out());
        if (error.failed() || !app) {
            error.clear();
            continue;
        }
        // The process identifier comes from the bus, not from the
        // application, so a hung application cannot stall this loop.
        guint appPid = atspi_accessible_get_process_id(app, error.out());
        if (!error.failed() && appPid == guint(pid)) {
            matched = true;
            // Fresh trees every scan: keep no children between reads, and
            // drop everything cached so far.
            atspi_accessible_set_cache_mask(
                app, AtspiCache(ATSPI_CACHE_DEFAULT & ~ATSPI_CACHE_CHILDREN));
            atspi_accessible_clear_cache(app);
            auto answering = std::make_shared<Answering>();
            found = std::make_shared<AtspiElement>(app, answering, true);
            const AtspiApplication* owner = ATSPI_OBJECT(app)->app;
            AtspiBulkReads* bulk = s.reads == Reads::bulk ? s.bulkReads() : nullptr;
            if (bulk && owner && owner->bus_name)
                found = bulk->application(owner->bus_name, answering, std::move(found));
            g_object_unref(app);
            break;
        }
        error.clear();
        g_object_unref(app);
    }
    g_object_unref(desktop);
    // A process with no AT-SPI application (xterm, or a window that draws
    // its own text) still has its window in front: give it a window without
    // elements, so that its words can be read from pictures instead.
    if (listed && !matched) {
        if (xcb_connection_has_error(s.x) && !s.connect()) return found;
        if (auto frame = s.activeFrame(pid)) return windowOnlyApplication(*frame);
    }
    return found;
}

} // namespace tesk::platform::linuxdesktop
