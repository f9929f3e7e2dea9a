/*
 * Connects an application delegate to GTK windows and to the single-instance channel.
 * GtkProgram::run() claims the name with handlers that forward requests to the delegate, takes the
 * delegate through launching, delivers the links and selection from the command line, and then
 * stays in the loop until terminate(). InstanceWorkspace wraps the desktop's workspace and answers
 * for this program's own identifier through the same channel, passing other requests on. Window
 * operations list GTK's toplevels afresh each time instead of keeping pointers to them.
 */
#include "platform/linux/desktop/GtkProgram.h"

#include "platform/linux/desktop/PrimarySelection.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <system_error>

namespace tesk::platform::linuxdesktop {

namespace {

using WeakDelegate = std::shared_ptr<std::weak_ptr<ApplicationDelegate>>;

// GTK's list also holds popup windows such as menus and tooltips, which are filtered out. Only the
// list is freed; the windows are borrowed, so use the result at once and do not store it.
std::vector<GtkWindow*> toplevels() {
    std::vector<GtkWindow*> out;
    GList* all = gtk_window_list_toplevels();
    for (GList* item = all; item; item = item->next)
        if (gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL)
            out.push_back(GTK_WINDOW(item->data));
    g_list_free(all);
    return out;
}

bool anyVisible() {
    for (GtkWindow* window : toplevels())
        if (gtk_widget_get_visible(GTK_WIDGET(window))) return true;
    return false;
}

// Reads the link the kernel keeps for a process's executable. It fails if the process has ended or
// may not be inspected, and the location is then unknown.
std::optional<std::string> executableOf(pid_t pid) {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error) return std::nullopt;
    return exe.string();
}

} // namespace

GtkProgram::GtkProgram(Loop& loop, DbusSingleInstance& instance, std::string iconName,
                       Launch launch)
    : loop_(loop), instance_(instance), iconName_(std::move(iconName)), launch_(std::move(launch)),
      delegate_(std::make_shared<std::weak_ptr<ApplicationDelegate>>()) {
    if (!iconName_.empty()) gtk_window_set_default_icon_name(iconName_.c_str());
}

GtkProgram::~GtkProgram() = default;

void GtkProgram::setDelegate(std::weak_ptr<ApplicationDelegate> delegate) {
    *delegate_ = std::move(delegate);
}

void GtkProgram::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
    applyPolicy();
}

ActivationPolicy GtkProgram::activationPolicy() const {
    return policy_;
}

void GtkProgram::applyPolicy() {
    bool hidden = policy_ == ActivationPolicy::accessory;
    // The hints are set per window, so a window created later has none until activate() or the
    // next policy change comes through here.
    for (GtkWindow* window : toplevels()) {
        gtk_window_set_skip_taskbar_hint(window, hidden);
        gtk_window_set_skip_pager_hint(window, hidden);
    }
}

void GtkProgram::setMainMenu(const Menu& menu) {
    mainMenu_ = menu;
}

bool GtkProgram::setIconImage(const std::filesystem::path& file) {
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(file.c_str(), &error);
    // Does nothing if no error was set. On failure the current icons stay as they are.
    g_clear_error(&error);
    if (!picture) return false;
    // The default covers windows without an icon of their own; the loop sets it on existing
    // windows directly. GTK takes its own references, so ours is dropped at the end.
    gtk_window_set_default_icon(picture);
    for (GtkWindow* window : toplevels())
        gtk_window_set_icon(window, picture);
    g_object_unref(picture);
    return true;
}

bool GtkProgram::setDefaultIconImage() {
    // Looks the name up in the current theme first, so that false means nothing was changed.
    if (iconName_.empty() ||
        !gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), iconName_.c_str()))
        return false;
    gtk_window_set_default_icon_name(iconName_.c_str());
    for (GtkWindow* window : toplevels())
        gtk_window_set_icon_name(window, iconName_.c_str());
    return true;
}

void GtkProgram::setBadge(const std::optional<std::string>& label) {
    badge_ = label;
}

void GtkProgram::activate() {
    // Windows made since the policy was set follow it too.
    applyPolicy();
    // Hidden windows stay hidden: only those already showing are raised.
    for (GtkWindow* window : toplevels())
        if (gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present(window);
}

void GtkProgram::terminate() {
    // Quitting a GLib loop that is not yet running has no lasting effect, so a terminate() during
    // launching is remembered here, and run() then does not enter the loop.
    terminated_ = true;
    loop_.quit();
}

void GtkProgram::run() {
    WeakDelegate delegate = delegate_;
    // Builds a handler that looks the delegate up at the time of the call and does nothing if it
    // is gone. It captures the shared cell and not `this`, so the handlers can outlive the program
    // object.
    auto with = [delegate](auto work) {
        return [delegate, work](auto&&... args) {
            if (auto d = delegate->lock()) work(*d, args...);
        };
    };
    DbusSingleInstance::Handlers handlers;
    // The delegate is told whether a window was showing when the request came, so it can tell a
    // reopen with nothing on screen from one with windows.
    handlers.activate =
        with([](ApplicationDelegate& d) { d.applicationShouldHandleReopen(anyVisible()); });
    handlers.open = with([](ApplicationDelegate& d, const std::vector<std::string>& urls) {
        d.applicationOpenURLs(urls);
    });
    handlers.saveText =
        with([](ApplicationDelegate& d, const std::string& text) { d.saveToTesk(text); });
    // Without a session bus there is no other copy to find: this one runs.
    instance_.claim(std::move(handlers));

    // The delegate is locked anew for each step, because a step may release it or set another.
    // Requests from other copies are dispatched by the main context, so they wait until launching
    // is over unless a step runs a loop of its own.
    if (auto d = delegate->lock()) d->applicationWillFinishLaunching();
    if (auto d = delegate->lock()) d->applicationDidFinishLaunching();
    if (!launch_.urls.empty())
        if (auto d = delegate->lock()) d->applicationOpenURLs(launch_.urls);
    if (launch_.saveSelection)
        PrimarySelection::save(
            instance_,
            [delegate](const std::optional<std::string>& text) {
                // The text may be absent, and that is passed on as it is, so the delegate has to
                // handle nullopt.
                if (auto d = delegate->lock()) d->saveToTesk(text);
            },
            nullptr);
    if (!terminated_) loop_.run();
}

InstanceWorkspace::InstanceWorkspace(Workspace& desktop, DbusSingleInstance& instance,
                                     std::string identifier)
    : desktop_(desktop), instance_(instance), identifier_(std::move(identifier)) {}

// Each call asks the bus again and blocks for the reply, so the answer is current but not free. It
// is empty when this process owns the name, and `location` is empty when the executable cannot be
// read.
std::optional<RunningApp> InstanceWorkspace::runningCopy() const {
    auto pid = instance_.runningCopy();
    if (!pid) return std::nullopt;
    RunningApp app;
    app.pid = *pid;
    app.identifier = identifier_;
    app.location = executableOf(*pid);
    return app;
}

std::vector<RunningApp>
InstanceWorkspace::runningApplications(const std::string& identifier) const {
    // Other programs are the desktop's business. For our own identifier the list is built here,
    // this process first: with 100 as our id and 200 as the name's owner it holds 100, 200; if we
    // own the name, just 100.
    if (identifier != identifier_) return desktop_.runningApplications(identifier);
    std::vector<RunningApp> out;
    RunningApp self;
    self.pid = getpid();
    self.identifier = identifier_;
    self.location = executableOf(self.pid);
    out.push_back(std::move(self));
    if (auto other = runningCopy()) out.push_back(std::move(*other));
    return out;
}

bool InstanceWorkspace::activate(const RunningApp& app) {
    if (app.identifier == identifier_ && app.pid != getpid()) {
        // The entry may be old, so its process id is compared with the present owner of the name.
        // If that copy has quit or been replaced, the desktop gets the request instead.
        if (auto other = runningCopy(); other && other->pid == app.pid) {
            instance_.activateRunning([](bool) {});
            // Means that the request was sent; whether the copy answered is not waited for.
            return true;
        }
    }
    return desktop_.activate(app);
}

bool InstanceWorkspace::openURL(const std::string& url) {
    return desktop_.openURL(url);
}

void InstanceWorkspace::open(const std::vector<std::string>& urls, const std::string& location,
                             std::function<void(bool)> done) {
    // The channel is used only if the target is the running copy's own executable; an unknown
    // location equals no string and so goes to the desktop. `done` is moved in just one of the two
    // branches, and the callee reports through it.
    if (auto other = runningCopy(); other && other->location == location)
        return instance_.openInRunning(urls, std::move(done));
    desktop_.open(urls, location, std::move(done));
}

std::vector<InstalledApp> InstanceWorkspace::installedApplications() const {
    return desktop_.installedApplications();
}

std::shared_ptr<void> InstanceWorkspace::onActivateApplication(std::function<void()> handler) {
    return desktop_.onActivateApplication(std::move(handler));
}

} // namespace tesk::platform::linuxdesktop
