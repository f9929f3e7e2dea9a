/*
 * Checks that GNOME's own key bindings are read, turned into shortcuts and then refused as choices
 * for the lesson shortcut.
 */
#include "platform/linux/shortcuts/GnomeShortcuts.h"
#include "shortcut/Shortcut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace tesk;

TEST(GnomeShortcuts, TheWindowManagersBindingsJoinTheCheck) {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    // GSettings chooses its backend at first use, so the variable has to be set before this object
    // exists.
    platform::linuxdesktop::GnomeShortcuts gnome;
    auto bindings = gnome.accelerators();
    if (bindings.empty()) GTEST_SKIP() << "no GNOME key-binding schemas installed";
    // GNOME closes windows with Alt+F4 unless the user changed it.
    EXPECT_NE(std::find(bindings.begin(), bindings.end(), "<Alt>F4"), bindings.end());
    auto user = Shortcut::userSystemShortcuts(gnome);
    EXPECT_NE(std::find(user.begin(), user.end(), Shortcut{118, Shortcut::option}), user.end());
    // Choosable combinations that GNOME takes are refused.
    for (auto& s : user) {
        // Skips combinations that are refused even with no system shortcuts, since their refusal
        // would prove nothing about GNOME.
        if (s.problem(platform::NoSystemShortcuts{}) == std::nullopt) {
            EXPECT_NE(s.problem(gnome), std::nullopt) << s.label();
        }
    }
}
