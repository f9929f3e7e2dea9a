#pragma once
// The scanner: reads the text that the frontmost application exposes through
// the accessibility seam, hands every text to the glossary's word finder and
// turns each match with a plausible screen rectangle into a Found record.

#include "language/Glossary.h"
#include "platform/Accessibility.h"
#include "screen/Found.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

class Scanner {
public:
    // Counters of the last completed scan.
    struct Stats {
        int nodes = 0;  // elements examined
        int words = 0;  // Found records returned
        int missed = 0; // glossary matches dropped for want of a rectangle
        double ms = 0;  // wall time in milliseconds
        int texts = 0;  // elements whose text was taken
        bool operator==(const Stats&) const = default;
    };
    // The application and window last read.
    struct Front {
        std::string app; // identifier; empty when the application has none
        std::int32_t pid = 0;
        platform::Rect window; // focused window's frame, screen coordinates
        bool operator==(const Front&) const = default;
    };
    // A short single-line text and where it stands, for sentence questions.
    struct Text {
        std::u16string text;
        platform::Rect rect;
        TextStyle style;
        bool operator==(const Text&) const = default;
    };

    static constexpr int maxNodes = 4000;
    static constexpr double messagingTimeout = 0.25;
    static constexpr std::size_t maxTexts = 60;

    // Applications never read: password managers.
    static constexpr std::array<std::string_view, 6> neverApps{
        "com.apple.keychainaccess", "com.1password.1password", "com.agilebits.onepassword7",
        "com.bitwarden.desktop",    "com.lastpass.LastPass",   "com.apple.Passwords"};
    // The same for the identifiers password managers have on Linux desktops
    // (application ids, desktop file names, window classes, executables),
    // compared in lowercase.
    static constexpr std::array<std::string_view, 17> neverAppsLinux{
        "org.keepassxc.keepassxc",
        "keepassxc",
        "keepassxc.desktop",
        "bitwarden",
        "1password",
        "org.gnome.seahorse.application",
        "seahorse",
        "org.gnome.world.secrets",
        "secrets",
        "org.gnome.passwordsafe",
        "gnome-passwordsafe",
        "keepass2",
        "keepass",
        "enpass",
        "org.kde.kwalletmanager5",
        "kwalletmanager5",
        "kwalletmanager"};
    // Applications whose lowercased identifier contains one of these hold
    // private conversations or data: none of their text leaves the scanner
    // as context or sentence material.
    static constexpr std::array<std::string_view, 30> privateWords{
        "messag",    "mms",       "sms",       "whatsapp", "signal",  "telegram",
        "messenger", "wechat",    "line",      "viber",    "mail",    "outlook",
        "spark",     "bank",      "wallet",    "pay",      "finance", "money",
        "password",  "1password", "bitwarden", "lastpass", "keepass", "authenticator",
        "health",    "contacts",  "facetime",  "slack",    "discord", "teams"};

    // `ownPid` is this process's identifier: the scanner never reads it.
    explicit Scanner(platform::Accessibility& accessibility);
    Scanner(platform::Accessibility& accessibility, std::int32_t ownPid);
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Reads the frontmost application once and returns its words in document
    // order. Sets glossary.mayAsk, `front`, `texts` and `stats`.
    std::vector<Found> scan(Glossary& glossary);

    // The element's frame; absent when unknown or not usable.
    static std::optional<platform::Rect> frame(platform::Element& element);
    // The screen rectangle of a UTF-16 range of the element's text; absent
    // when the read fails, the rectangle is empty or not usable.
    static std::optional<platform::Rect> bounds(platform::Element& element, TextRange range);
    // How the range's first character looks; the font size is turned from
    // points into screen units at `unitsPerPoint`.
    static TextStyle style(platform::Element& element, TextRange range, double unitsPerPoint = 1);

    // Whether an application with this identifier is never read.
    static bool isNeverApp(std::string_view identifier);
    // Whether an application with this identifier holds private data.
    static bool isPrivate(std::string_view identifier);

    const std::int32_t ownPid;
    Stats stats;
    std::optional<Front> front;
    bool collectTexts = false;
    std::vector<Text> texts;
    std::set<std::string> off;
    std::set<std::string> leaveTo;

private:
    platform::Accessibility& accessibility_;
};

} // namespace tesk
