/*
 * Answers questions about applications through GIO's desktop entries and the X11 workspace, and
 * starts them through GIO. The path that appPath returns is the entry file itself, which launch
 * loads again to start the program. Both open methods run launch directly and call done before
 * they return, on the caller's thread.
 */
#include "app/linux/DesktopApps.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace tesk::app {

namespace {

// Starts the entry at `appPath` with these URIs (none: just starts it).
bool launch(const std::string& appPath, const std::vector<std::string>& uris) {
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(appPath.c_str());
    if (!info) return false;
    GList* list = nullptr;
    // Prepending in reverse keeps the order of uris without walking the list for each item. The
    // nodes borrow the strings' memory, so uris must outlive the launch and g_list_free releases
    // the nodes alone.
    for (auto it = uris.rbegin(); it != uris.rend(); ++it)
        list = g_list_prepend(list, const_cast<char*>(it->c_str()));
    GError* error = nullptr;
    bool ok = g_app_info_launch_uris(G_APP_INFO(info), list, nullptr, &error);
    g_clear_error(&error);
    g_list_free(list);
    g_object_unref(info);
    return ok;
}

} // namespace

DesktopApps::DesktopApps(platform::linuxdesktop::X11Workspace& workspace) : workspace_(workspace) {}

std::optional<std::string> DesktopApps::appPath(const std::string& bundleID) const {
    GDesktopAppInfo* info = g_desktop_app_info_new((bundleID + ".desktop").c_str());
    if (!info) return std::nullopt;
    std::optional<std::string> path;
    // GIO owns this string, so it is copied before the entry is released.
    if (const char* file = g_desktop_app_info_get_filename(info)) path = file;
    g_object_unref(info);
    return path;
}

bool DesktopApps::running(const std::string& bundleID) const {
    return !workspace_.runningApplications(bundleID).empty();
}

std::string DesktopApps::iconPNG(const std::string& appPath) const {
    auto png = workspace_.entryIcon(appPath);
    return std::string(png.begin(), png.end());
}

void DesktopApps::openFiles(const std::vector<std::string>& files, const std::string& appPath,
                            std::function<void(bool ok)> done) {
    std::vector<std::string> uris;
    for (auto& file : files) {
        if (file.find("://") != std::string::npos) {
            uris.push_back(file);
            continue;
        }
        // Fails for a path that is not absolute. One such file ends the call with done(false)
        // before anything is launched, even if earlier files converted.
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        if (!uri) {
            if (done) done(false);
            return;
        }
        uris.push_back(uri);
        g_free(uri);
    }
    bool ok = launch(appPath, uris);
    if (done) done(ok);
}

void DesktopApps::openApp(const std::string& appPath, std::function<void(bool ok)> done) {
    bool ok = launch(appPath, {});
    if (done) done(ok);
}

} // namespace tesk::app
