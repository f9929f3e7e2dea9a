#include "platform/linux/AppIdentity.h"

#include <algorithm>
#include <array>

namespace tesk::platform::linuxdesktop {

namespace {

// Linux identifiers, window classes and executables of the common password
// managers, lowercased: KeePassXC, KeePass 2, Bitwarden, 1Password, GNOME
// Passwords and Keys (Seahorse), GNOME Secrets (formerly Password Safe), KDE
// Wallet Manager, Enpass, Password Safe, QtPass, Proton Pass, Buttercup.
constexpr std::array passwordManagers = {
    "org.keepassxc.keepassxc",
    "keepassxc",
    "keepassxc-proxy",
    "keepass2",
    "keepass",
    "com.bitwarden.desktop",
    "bitwarden",
    "com.1password.1password",
    "1password",
    "org.gnome.seahorse.application",
    "seahorse",
    "org.gnome.world.secrets",
    "com.belmoussaoui.passwordsafe",
    "gnome-passwordsafe",
    "secrets",
    "org.kde.kwalletmanager5",
    "org.kde.kwalletmanager",
    "kwalletmanager5",
    "kwalletmanager",
    "enpass",
    "pwsafe",
    "passwordsafe",
    "qtpass",
    "proton-pass",
    "me.proton.pass",
    "proton pass",
    "buttercup",
    "pro.buttercup.buttercup-desktop",
};

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

} // namespace

bool isPasswordManagerName(std::string_view name) {
    if (name.empty()) return false;
    std::string low = lowered(name);
    // Desktop ids of packaged copies sometimes carry a suffix ("bitwarden.desktop"
    // becomes "bitwarden"; a snap's is "bitwarden_bitwarden").
    if (auto underscore = low.find('_'); underscore != std::string::npos)
        if (isPasswordManagerName(std::string_view(low).substr(0, underscore))) return true;
    return std::find(passwordManagers.begin(), passwordManagers.end(), low) !=
           passwordManagers.end();
}

std::string AppIdentity::identifier(const DesktopFiles& desktopFiles) const {
    if (!gtkApplicationId.empty()) return gtkApplicationId;
    if (auto id = desktopFiles.match(wmInstance, wmClass)) return *id;
    if (!wmClass.empty()) return wmClass;
    if (!wmInstance.empty()) return wmInstance;
    return executable;
}

bool AppIdentity::isPasswordManager(std::string_view identifier) const {
    for (std::string_view name :
         {identifier, std::string_view(gtkApplicationId), std::string_view(wmInstance),
          std::string_view(wmClass), std::string_view(executable)})
        if (isPasswordManagerName(name)) return true;
    return false;
}

} // namespace tesk::platform::linuxdesktop
