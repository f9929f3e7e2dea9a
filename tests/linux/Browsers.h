#pragma once
// Firefox ESR and Chromium as the desktop tests and benchmarks start them:
// a fresh profile in a folder of their own, accessibility on, one local
// page. Each command is absent when that browser is not installed.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace tesk::test {

inline constexpr const char* firefoxPath = "/usr/bin/firefox-esr";
inline constexpr const char* chromiumPath = "/usr/bin/chromium";

// Firefox exposes its tree once the session's accessibility is on (or with
// GNOME_ACCESSIBILITY, set here); without every cache domain its first
// range extents are zeros. The profile in `folder`/firefox skips the first
// run's pages.
inline std::optional<std::vector<std::string>> firefoxCommand(const std::string& folder,
                                                              const std::string& page,
                                                              int width = 1280, int height = 1000) {
    if (access(firefoxPath, X_OK) != 0) return std::nullopt;
    const std::string profile = folder + "/firefox";
    std::filesystem::create_directories(profile);
    if (FILE* f = std::fopen((profile + "/user.js").c_str(), "w")) {
        std::fputs("user_pref(\"accessibility.enable_all_cache_domains\", true);\n"
                   "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                   "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                   "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                   "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n",
                   f);
        std::fclose(f);
    }
    setenv("GNOME_ACCESSIBILITY", "1", 1);
    return std::vector<std::string>{
        firefoxPath, "--no-remote",          "--profile", profile, "--width", std::to_string(width),
        "--height",  std::to_string(height), page};
}

// Chromium registers with the accessibility bus only when told at launch.
inline std::optional<std::vector<std::string>> chromiumCommand(const std::string& folder,
                                                               const std::string& page,
                                                               int width = 1280,
                                                               int height = 1000) {
    if (access(chromiumPath, X_OK) != 0) return std::nullopt;
    std::filesystem::create_directories(folder + "/chromium");
    setenv("ACCESSIBILITY_ENABLED", "1", 1);
    return std::vector<std::string>{chromiumPath,
                                    "--no-sandbox",
                                    "--user-data-dir=" + folder + "/chromium",
                                    "--force-renderer-accessibility",
                                    "--no-first-run",
                                    "--disable-gpu",
                                    "--window-position=0,0",
                                    "--window-size=" + std::to_string(width) + "," +
                                        std::to_string(height),
                                    page};
}

} // namespace tesk::test
