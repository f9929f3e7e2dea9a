/*
 * Answers which programs run, brings one forward, and opens links and lists installed programs
 * through GIO. The X side lives in one State: the constructor connects, interns the atoms, asks
 * for property changes on the root window and gives the connection's descriptor to the loop, whose
 * callback runs readEvents. That reduces a change of active window to an owner number and calls
 * the observers when it differs. Icon drawing uses the theme name copied at construction and a
 * theme object made per call, so it needs none of the X state.
 */
#include "platform/linux/desktop/X11Workspace.h"

#include "platform/linux/AppIdentity.h"
#include "platform/linux/DesktopFiles.h"
#include "platform/linux/xcb/XcbProperties.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <tuple>

namespace tesk::platform::linuxdesktop {

namespace {

// Follows the /proc link of the process; the result is empty when the process has ended or its
// link may not be read.
std::string executablePath(pid_t pid) {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : exe.string();
}

// Draws a GIcon at the workspace's icon size, centred on a transparent
// square when the picture is not square, and encodes it as PNG; empty when
// the icon cannot be found or drawn.
std::vector<std::uint8_t> drawIcon(GtkIconTheme* theme, GIcon* icon) {
    constexpr int size = X11Workspace::iconSize;
    if (!icon) return {};
    GtkIconInfo* info =
        gtk_icon_theme_lookup_by_gicon(theme, icon, size, GTK_ICON_LOOKUP_FORCE_SIZE);
    if (!info) return {};
    GError* error = nullptr;
    GdkPixbuf* picture = gtk_icon_info_load_icon(info, &error);
    g_object_unref(info);
    if (!picture) {
        // Clearing also resets the pointer to null, which the PNG encoder below needs if it is to
        // report through the same variable.
        g_clear_error(&error);
        return {};
    }
    std::vector<std::uint8_t> png;
    int width = gdk_pixbuf_get_width(picture);
    int height = gdk_pixbuf_get_height(picture);
    GdkPixbuf* canvas = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    if (canvas && width > 0 && height > 0) {
        // A new pixbuf has undefined contents, so it is made fully transparent before anything is
        // blended onto it.
        gdk_pixbuf_fill(canvas, 0);
        // The smaller ratio makes the longer side fit: 128 × 64 gives 0.5, so 64 × 32 is drawn at
        // x 0, y 16.
        double scale = std::min(double(size) / width, double(size) / height);
        // A very thin picture would round to nothing: 200 × 1 scales to a height of 0.32, which
        // the clamp raises to one pixel.
        int drawnWidth = std::clamp(int(std::lround(width * scale)), 1, size);
        int drawnHeight = std::clamp(int(std::lround(height * scale)), 1, size);
        int x = (size - drawnWidth) / 2;
        int y = (size - drawnHeight) / 2;
        // The offsets appear twice because the first pair places the rectangle to paint and the
        // second shifts the scaled picture into it.
        gdk_pixbuf_composite(picture, canvas, x, y, drawnWidth, drawnHeight, x, y, scale, scale,
                             GDK_INTERP_BILINEAR, 255);
        gchar* buffer = nullptr;
        gsize length = 0;
        if (gdk_pixbuf_save_to_buffer(canvas, &buffer, &length, "png", &error, nullptr))
            png.assign(reinterpret_cast<std::uint8_t*>(buffer),
                       reinterpret_cast<std::uint8_t*>(buffer) + length);
        g_clear_error(&error);
        g_free(buffer);
    }
    if (canvas) g_object_unref(canvas);
    g_object_unref(picture);
    return png;
}

} // namespace

// The workspace owns this through a shared pointer, while the loop callback and the observer
// tokens hold weak ones, so either may outlive the workspace.
struct X11Workspace::State {
    Loop& loop;
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t clientStacking = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    std::optional<WatchId> watch;

    // The owner of the active window when it last changed: its process, or
    // the window itself when it names none.
    std::uint64_t activeOwner = 0;
    std::map<int, std::function<void()>> observers;
    // Ids only count up, so a token released late cannot remove an observer added after it.
    int nextObserver = 1;

    // The icon theme the desktop uses, read on the main thread at start
    // (empty: GTK's fallback theme).
    std::string iconThemeName;
    GtkIconTheme* newIconTheme() const;

    explicit State(Loop& l) : loop(l) {}
    ~State() {
        // The watch goes first, since disconnecting closes the descriptor and the loop must not be
        // left polling a closed or reused number.
        if (watch) loop.unwatch(*watch);
        if (x) xcb_disconnect(x);
    }

    xcb_atom_t intern(const char* name) const { return internAtom(x, name); }

    // xcb_connect reports failure through the connection object, which must still be released, so
    // x stays set after a false return and the destructor disconnects it.
    bool connect() {
        int screenNumber = 0;
        x = xcb_connect(nullptr, &screenNumber);
        if (!x || xcb_connection_has_error(x)) return false;
        xcb_screen_t* screen = screenOf(x, screenNumber);
        if (!screen) return false;
        root = screen->root;
        clientList = intern("_NET_CLIENT_LIST");
        clientStacking = intern("_NET_CLIENT_LIST_STACKING");
        activeWindow = intern("_NET_ACTIVE_WINDOW");
        wmPid = intern("_NET_WM_PID");
        gtkApplicationId = intern("_GTK_APPLICATION_ID");
        utf8String = intern("UTF8_STRING");
        return true;
    }

    bool usable() const { return x && !xcb_connection_has_error(x); }

    // Zero and values above INT32_MAX are refused, so the conversion to pid_t cannot give a
    // negative or meaningless process.
    std::optional<pid_t> pidOf(xcb_window_t window) const {
        auto pid = windowValues(x, window, wmPid, XCB_ATOM_CARDINAL, 1);
        if (pid.empty() || pid[0] == 0 || pid[0] > std::uint32_t(INT32_MAX)) return std::nullopt;
        return pid_t(pid[0]);
    }

    AppIdentity identityOf(xcb_window_t window, pid_t pid) const {
        AppIdentity identity;
        if (auto id = windowProperty(x, window, gtkApplicationId, utf8String, 256))
            identity.gtkApplicationId = id->substr(0, id->find('\0'));
        if (auto wmClass = windowProperty(x, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256)) {
            // "instance\0class\0"
            std::size_t nul = wmClass->find('\0');
            // For "xterm\0XTerm\0" the instance is "xterm" and the class "XTerm"; without any NUL
            // the whole text becomes the instance and the class is left unset.
            identity.wmInstance = wmClass->substr(0, nul);
            if (nul != std::string::npos) {
                std::string rest = wmClass->substr(nul + 1);
                identity.wmClass = rest.substr(0, rest.find('\0'));
            }
        }
        identity.executable = std::filesystem::path(executablePath(pid)).filename().string();
        return identity;
    }

    // Root window events: a change of the active window may mean another
    // application came to the front.
    void readEvents() {
        bool changed = false;
        // Empties the queue, because xcb may have read several events at once and the descriptor
        // does not become readable again for those. A burst of changes leads to a single query
        // afterwards.
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing the type.
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->window == root && notify->atom == activeWindow) changed = true;
            }
            std::free(event);
        }
        // The poll returns null for an empty queue and for a lost connection alike. A lost one
        // would keep the descriptor readable and wake the loop without end.
        if (xcb_connection_has_error(x)) {
            // The display went away: no more news.
            if (watch) loop.unwatch(*watch);
            watch.reset();
            return;
        }
        if (!changed) return;
        auto active = windowValues(x, root, activeWindow, XCB_ATOM_WINDOW, 1);
        // With no active window the old owner is kept, so going from a program to none and back to
        // it brings no news.
        if (active.empty() || active[0] == 0) return;
        // A window without a process is stored in the upper 32 bits, where it cannot equal a
        // process id: window 5 becomes 5 × 2^32.
        std::uint64_t owner = std::uint64_t(active[0]) << 32;
        if (auto pid = pidOf(active[0])) owner = std::uint64_t(*pid);
        // Moving between two windows of one process is not a change of application.
        if (owner == activeOwner) return;
        activeOwner = owner;
        // A handler may add or drop observers.
        auto current = observers;
        // Walking a copy keeps the iteration valid; the lookup in the live map skips an observer
        // dropped by an earlier handler, and one added now waits for the next change.
        for (auto& [id, handler] : current)
            if (observers.contains(id) && handler) handler();
    }
};

X11Workspace::X11Workspace(Loop& loop) : state_(std::make_shared<State>(loop)) {
    State& s = *state_;
    if (s.connect()) {
        // Event masks belong to each client separately, so this does not disturb what the window
        // manager selected on the root window.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(s.x, s.root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(s.x);
        // Read after asking for events, so a switch in between is still reported. Recording the
        // present owner keeps a later event for the same program from counting as news.
        auto active = windowValues(s.x, s.root, s.activeWindow, XCB_ATOM_WINDOW, 1);
        if (!active.empty() && active[0] != 0) {
            s.activeOwner = std::uint64_t(active[0]) << 32;
            if (auto pid = s.pidOf(active[0])) s.activeOwner = std::uint64_t(*pid);
        }
        // A strong reference would let the watch keep State alive, and the destructor that ends
        // the watch would not run. The lock also holds State until readEvents returns, even if a
        // handler destroys the workspace.
        std::weak_ptr<State> weak = state_;
        s.watch = loop.watch(xcb_get_file_descriptor(s.x), Loop::Ready::read, [weak] {
            if (auto state = weak.lock()) state->readEvents();
        });
    }
    // Without a default screen there are no GTK settings to read, and the theme name stays empty.
    if (gdk_screen_get_default()) {
        gchar* name = nullptr;
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_get(settings, "gtk-icon-theme-name", &name, nullptr);
        if (name) s.iconThemeName = name;
        g_free(name);
    }
}

X11Workspace::~X11Workspace() = default;

std::vector<RunningApp> X11Workspace::runningApplications(const std::string& identifier) const {
    std::vector<RunningApp> out;
    const State& s = *state_;
    if (!s.usable()) return out;
    auto desktopFiles = DesktopFiles::scan(DesktopFiles::dataFolders());
    std::set<pid_t> seen;
    for (std::uint32_t window : windowValues(s.x, s.root, s.clientList, XCB_ATOM_WINDOW)) {
        auto pid = s.pidOf(window);
        if (!pid || seen.contains(*pid)) continue;
        if (s.identityOf(window, *pid).identifier(desktopFiles) != identifier) continue;
        // Marked only after a match, so a process whose first window identifies differently still
        // has its other windows looked at.
        seen.insert(*pid);
        RunningApp app;
        app.pid = *pid;
        app.identifier = identifier;
        if (auto location = executablePath(*pid); !location.empty()) app.location = location;
        out.push_back(std::move(app));
    }
    return out;
}

// True means the request was sent, not that the window manager followed it.
bool X11Workspace::activate(const RunningApp& app) {
    State& s = *state_;
    if (!s.usable() || app.pid <= 0) return false;
    // The top-most of the application's windows.
    auto stacking = windowValues(s.x, s.root, s.clientStacking, XCB_ATOM_WINDOW);
    if (stacking.empty()) stacking = windowValues(s.x, s.root, s.clientList, XCB_ATOM_WINDOW);
    std::optional<xcb_window_t> target;
    // The stacking list runs from bottom to top, so the search starts at its end.
    for (auto it = stacking.rbegin(); it != stacking.rend() && !target; ++it)
        if (s.pidOf(*it) == app.pid) target = *it;
    if (!target) return false;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *target;
    message.type = s.activeWindow;
    // Source 2: a request on the user's behalf (as from a task bar), which
    // window managers honour without focus-stealing checks.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root window with the substructure masks, which is how it reaches the
    // window manager.
    xcb_send_event(s.x, 0, s.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(s.x);
    return true;
}

bool X11Workspace::openURL(const std::string& url) {
    GError* error = nullptr;
    bool ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    g_clear_error(&error);
    return ok;
}

// The callback runs before this returns, on failure too, and its value says only whether the
// program was started.
void X11Workspace::open(const std::vector<std::string>& urls, const std::string& location,
                        std::function<void(bool)> done) {
    // The program and each link are arguments of their own: no shell reads
    // them.
    std::vector<gchar*> argv;
    argv.push_back(const_cast<gchar*>(location.c_str()));
    for (auto& url : urls)
        argv.push_back(const_cast<gchar*>(url.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    // The default flags do not search PATH, so the location has to be a path to the program.
    bool ok = !location.empty() && g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT,
                                                 nullptr, nullptr, nullptr, &error);
    g_clear_error(&error);
    if (done) done(ok);
}

// A theme object of the caller's own: GTK's shared one belongs to the main
// thread.
GtkIconTheme* X11Workspace::State::newIconTheme() const {
    // The caller owns the returned object and must unref it.
    GtkIconTheme* theme = gtk_icon_theme_new();
    if (!iconThemeName.empty()) gtk_icon_theme_set_custom_theme(theme, iconThemeName.c_str());
    return theme;
}

std::vector<std::uint8_t> X11Workspace::entryIcon(const std::string& desktopFile) const {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(desktopFile.c_str());
    if (!info) return {};
    GtkIconTheme* theme = state_->newIconTheme();
    // The icon is borrowed from the entry, so it is drawn before the entry is released.
    auto png = drawIcon(theme, g_app_info_get_icon(G_APP_INFO(info)));
    g_object_unref(theme);
    g_object_unref(info);
    return png;
}

std::vector<InstalledApp> X11Workspace::installedApplications() const {
    std::vector<InstalledApp> out;
    GtkIconTheme* theme = state_->newIconTheme();
    GList* all = g_app_info_get_all();
    for (GList* item = all; item; item = item->next) {
        auto* info = G_APP_INFO(item->data);
        if (!g_app_info_should_show(info)) continue;
        const char* id = g_app_info_get_id(info);
        const char* name = g_app_info_get_name(info);
        if (!id || !name) continue;
        InstalledApp app;
        app.identifier = id;
        // "org.example.Editor.desktop" becomes "org.example.Editor"; an id of just ".desktop" ends
        // up empty and is skipped below.
        if (app.identifier.ends_with(".desktop"))
            app.identifier.resize(app.identifier.size() - std::strlen(".desktop"));
        if (app.identifier.empty()) continue;
        app.name = name;
        app.iconPng = drawIcon(theme, g_app_info_get_icon(info));
        out.push_back(std::move(app));
    }
    g_list_free_full(all, g_object_unref);
    g_object_unref(theme);
    // The identifier settles equal names, so the order does not depend on how GIO lists the
    // entries.
    std::sort(out.begin(), out.end(), [](const InstalledApp& a, const InstalledApp& b) {
        return std::tie(a.name, a.identifier) < std::tie(b.name, b.identifier);
    });
    return out;
}

// The observer lasts as long as the returned token. The token's pointer is null, yet its deleter
// still runs when the last copy goes, so callers must keep it but not test it for null.
std::shared_ptr<void> X11Workspace::onActivateApplication(std::function<void()> handler) {
    State& s = *state_;
    int id = s.nextObserver++;
    s.observers[id] = std::move(handler);
    std::weak_ptr<State> weak = state_;
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
        if (auto state = weak.lock()) state->observers.erase(id);
    });
}

} // namespace tesk::platform::linuxdesktop
