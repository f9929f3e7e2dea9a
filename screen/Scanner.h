#pragma once
// The scanner: reads the text that the frontmost application exposes through
// the accessibility seam, hands every text to the glossary's word finder and
// turns each match with a plausible screen rectangle into a Found record.

#include "language/Glossary.h"
#include "platform/Accessibility.h"
#include "platform/Loop.h"
#include "screen/Found.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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

    // The same scan with its accessibility reads on `loop`'s background:
    // the walk and the reading of word rectangles and styles run there, the
    // glossary is asked on the loop's thread in between, and `done` gets the
    // words there at the end (never when this scanner is gone). One scan at
    // a time: false, and nothing started, while one is running. The glossary
    // is looked up when it is needed; without one the scan ends with no
    // words.
    bool scanInBackground(platform::Loop& loop, std::function<Glossary*()> glossary,
                          std::function<void(std::vector<Found>)> done);
    // Whether a background scan is running.
    bool scanning() const { return scanning_; }

    // One scan in its four steps. `read` and `locate` use only the
    // accessibility seam, on any one thread, and never beside another scan;
    // `match` and `finish` use only the glossary and this scanner.
    struct Pass;
    // What a scan needs from this scanner's settings, taken when it starts.
    Pass start() const;
    // The front application, its window and the walk over its elements:
    // every element's text, and whether it may be a sentence.
    static void read(platform::Accessibility& accessibility, Pass& pass);
    // The glossary's words in each text (copied, so that the glossary may
    // change before the scan ends).
    static void match(Pass& pass, Glossary& glossary);
    // The rectangles and styles of the words and sentences found; lets go
    // of every element.
    static void locate(Pass& pass);
    // The Found records; sets `front`, `texts` and `stats`.
    std::vector<Found> finish(Pass pass);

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
    bool scanning_ = false;
    // Background steps come back only while this scanner lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

struct Scanner::Pass {
    // Taken from the scanner at the start.
    std::int32_t ownPid = 0;
    std::set<std::string> off, leaveTo;
    bool collectTexts = false;
    std::size_t expectedWords = 64;

    // Whether the walk ran (an application that is not read leaves the last
    // scan's counters and texts as they were).
    bool walked = false;
    // What the glossary may ask; absent when the application is not read.
    std::optional<bool> mayAsk;
    std::optional<Front> front;
    double unitsPerPoint = 1;
    int nodes = 0;
    int texts = 0;
    // Time spent in the steps so far, in milliseconds (not counting waits
    // between them).
    double ms = 0;

    struct Word {
        TextRange range;
        Entry entry;
        bool readable = true;
        std::optional<platform::Rect> rect; // absent: no plausible rectangle
        TextStyle style;
    };
    struct Item {
        platform::ElementRef element;
        std::u16string text;
        bool sentence = false; // a candidate for the sentence list
        std::vector<Word> words;
        std::optional<Text> whole; // the sentence, where it could be placed
    };
    std::vector<Item> items; // in document order
};

} // namespace tesk
