#pragma once
// What the window system tells about the application that owns a window,
// and the application identifier made from it: the GTK application id when
// the window carries one, else the desktop file whose window class matches,
// else the window class, else the executable's name.

#include "platform/linux/DesktopFiles.h"

#include <string>
#include <string_view>

namespace tesk::platform::linuxdesktop {

struct AppIdentity {
    std::string gtkApplicationId; // _GTK_APPLICATION_ID
    std::string wmInstance;       // WM_CLASS, first part
    std::string wmClass;          // WM_CLASS, second part
    std::string executable;       // base name of /proc/PID/exe

    // The identifier the scanner sees (may be empty when nothing is known).
    std::string identifier(const DesktopFiles& desktopFiles) const;

    // Whether this is a password manager, whose windows are never read: any
    // of its names is one of the known password managers' Linux identifiers,
    // window classes or executables (compared without case).
    bool isPasswordManager(std::string_view identifier) const;
};

// Whether `name` (an identifier, window class or executable) names a known
// password manager.
bool isPasswordManagerName(std::string_view name);

} // namespace tesk::platform::linuxdesktop
