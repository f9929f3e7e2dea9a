// The display-free parts of the AT-SPI back-end: offsets between characters
// and UTF-16, text attributes to styles, and application identifiers.

#include "platform/linux/AppIdentity.h"
#include "platform/linux/AtspiStyle.h"
#include "platform/linux/DesktopFiles.h"
#include "platform/linux/TextOffsets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tesk::platform::linuxdesktop {
namespace {

TEST(TextOffsets, ConvertsBetweenCharactersAndUtf16) {
    // "a", U+1F333 (two UTF-16 units, four UTF-8 bytes), "é" (one unit, two
    // bytes), "b".
    TextOffsets t("a\xF0\x9F\x8C\xB3\xC3\xA9"
                  "b");
    EXPECT_EQ(t.text(), u"a\U0001F333\u00e9b");
    EXPECT_EQ(t.characters(), 4);
    struct Case {
        int character, utf16;
    };
    for (Case c : {Case{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}}) {
        EXPECT_EQ(t.utf16At(c.character), c.utf16);
        EXPECT_EQ(t.characterAt(c.utf16), c.character);
        EXPECT_EQ(t.characterEndAt(c.utf16), c.character);
    }
    // Inside the surrogate pair: the pair's character starts there, and a
    // range ending there ends after it.
    EXPECT_EQ(t.characterAt(2), 1);
    EXPECT_EQ(t.characterEndAt(2), 2);
    // Out of range: clamped.
    EXPECT_EQ(t.characterAt(-3), 0);
    EXPECT_EQ(t.characterAt(99), 4);
    EXPECT_EQ(t.characterEndAt(99), 4);
    EXPECT_EQ(t.utf16At(99), 5);
}

TEST(TextOffsets, ReplacesMalformedBytes) {
    // A stray continuation byte, a truncated sequence, an overlong "/", an
    // encoded surrogate: each bad byte is one U+FFFD character.
    TextOffsets t("x\x80y\xE2\x82"
                  "z\xC0\xAF"
                  "\xED\xA0\x80");
    EXPECT_EQ(t.text(), u"x\uFFFDy\uFFFD\uFFFDz\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(t.characters(), int(t.text().size()));
    EXPECT_EQ(TextOffsets("").characters(), 0);
}

TEST(AtspiStyle, ReadsGtkAttributes) {
    AtspiStyle::Attributes gtk{
        {"family-name", "DejaVu Sans"}, {"size", "12"},     {"scale", "1.5"}, {"weight", "700"},
        {"fg-color", "65535,0,32768"},  {"style", "normal"}};
    auto font = AtspiStyle::font(gtk);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->size, 18.0);
    EXPECT_EQ(font->name, "DejaVu Sans Bold");
    auto fg = AtspiStyle::foreground(gtk);
    ASSERT_TRUE(fg);
    EXPECT_DOUBLE_EQ(fg->red, 1.0);
    EXPECT_DOUBLE_EQ(fg->green, 0.0);
    EXPECT_NEAR(fg->blue, 0.5, 1e-4);
}

TEST(AtspiStyle, ReadsBrowserAttributes) {
    AtspiStyle::Attributes web{{"font-family", "Cantarell"},
                               {"font-size", "16px"},
                               {"font-weight", "400"},
                               {"color", "rgb(255, 0, 51)"}};
    auto font = AtspiStyle::font(web);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->size, 12.0);
    EXPECT_EQ(font->name, "Cantarell");
    EXPECT_EQ(AtspiStyle::foreground(web), Colour::fromBytes(255, 0, 51));
}

TEST(AtspiStyle, WeightWordsAndBadValues) {
    struct Case {
        double weight;
        const char* word;
    };
    for (Case c : {Case{400, ""},
                   {599, ""},
                   {600, "Semibold"},
                   {700, "Bold"},
                   {800, "Heavy"},
                   {900, "Black"},
                   {1000, "Black"}})
        EXPECT_EQ(AtspiStyle::weightWord(c.weight), c.word) << c.weight;

    for (const char* bad : {"", "1,2", "1,2,3,4", "a,b,c", "70000,0,0", "-1,0,0", "rgb(300,0,0)",
                            "rgb(1,2)", "1;2;3"})
        EXPECT_EQ(AtspiStyle::colour(bad), std::nullopt) << bad;

    // Unreadable numbers leave those fields out instead of guessing.
    auto font = AtspiStyle::font({{"size", "big"}, {"weight", "heavy-ish"}, {"scale", "x"}});
    ASSERT_TRUE(font);
    EXPECT_EQ(font->size, std::nullopt);
    EXPECT_EQ(font->name, std::nullopt);
    EXPECT_EQ(AtspiStyle::font({{"style", "italic"}}), std::nullopt);
}

TEST(DesktopFiles, MatchesWindowClasses) {
    DesktopFiles files;
    files.add("org.gnome.TextEditor", "[Desktop Entry]\nName=Text Editor\n");
    files.add("firefox-esr", "[Desktop Entry]\nStartupWMClass=Firefox-esr\n");
    files.add("org.keepassxc.KeePassXC", "[Desktop Entry]\nName=KeePassXC\n");
    files.add("gimp", "[Other Group]\nStartupWMClass=Gimp-2.10\n");
    files.add("old-app", "[Desktop Entry]\nHidden=true\nStartupWMClass=Old\n");

    EXPECT_EQ(files.match("firefox-esr", "Firefox-esr"), "firefox-esr");
    EXPECT_EQ(files.match("org.gnome.TextEditor", "Org.gnome.TextEditor"), "org.gnome.TextEditor");
    EXPECT_EQ(files.match("keepassxc", "KeePassXC"), "org.keepassxc.KeePassXC"); // by the id's tail
    EXPECT_EQ(files.match("gimp-2.10", "Gimp-2.10"), std::nullopt); // key outside [Desktop Entry]
    EXPECT_EQ(files.match("old", "Old"), std::nullopt);
    EXPECT_EQ(files.size(), 4u);
}

TEST(DesktopFiles, ScansApplicationFolders) {
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("tesk-desktop-files-" + std::to_string(getpid()));
    fs::create_directories(root / "a/applications/kde");
    fs::create_directories(root / "b/applications");
    std::ofstream(root / "a/applications/kde/org.kde.kate.desktop") << "[Desktop Entry]\n";
    std::ofstream(root / "a/applications/tool.desktop") << "[Desktop Entry]\nStartupWMClass=One\n";
    std::ofstream(root / "b/applications/tool.desktop") << "[Desktop Entry]\nStartupWMClass=Two\n";
    std::ofstream(root / "b/applications/notes.txt") << "[Desktop Entry]\n";
    DesktopFiles files = DesktopFiles::scan({root / "a", root / "b", root / "missing"});
    fs::remove_all(root);

    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files.match("kate", "kde-org.kde.kate"), "kde-org.kde.kate");
    EXPECT_EQ(files.match("x", "One"), "tool"); // the first folder's entry wins
    EXPECT_EQ(files.match("x", "Two"), std::nullopt);
}

TEST(AppIdentity, PrefersTheGtkIdThenTheDesktopFileThenTheClass) {
    DesktopFiles files;
    files.add("org.mozilla.firefox", "[Desktop Entry]\nStartupWMClass=firefox\n");
    struct Case {
        AppIdentity identity;
        const char* identifier;
    };
    for (const Case& c : {
             Case{{"org.gnome.Calculator", "gnome-calculator", "Gnome-calculator", "calc"},
                  "org.gnome.Calculator"},
             Case{{"", "Navigator", "firefox", "firefox-bin"}, "org.mozilla.firefox"},
             Case{{"", "xterm", "XTerm", "xterm"}, "XTerm"},
             Case{{"", "solo", "", "solo"}, "solo"},
             Case{{"", "", "", "a.out"}, "a.out"},
         })
        EXPECT_EQ(c.identity.identifier(files), c.identifier);
}

TEST(AppIdentity, KnowsThePasswordManagers) {
    for (const char* name :
         {"org.keepassxc.KeePassXC", "KeePassXC", "keepassxc", "Bitwarden", "bitwarden_bitwarden",
          "com.bitwarden.desktop", "1Password", "org.gnome.seahorse.Application", "seahorse",
          "org.gnome.World.Secrets", "kwalletmanager5", "Enpass"})
        EXPECT_TRUE(isPasswordManagerName(name)) << name;
    for (const char* name : {"", "org.gnome.TextEditor", "firefox", "passwords-notes", "keep"})
        EXPECT_FALSE(isPasswordManagerName(name)) << name;

    // Any of its names gives a password manager away.
    AppIdentity renamed{"", "", "", "keepassxc"};
    EXPECT_TRUE(renamed.isPasswordManager("Some.Other.Id"));
    AppIdentity plain{"org.gnome.TextEditor", "gnome-text-editor", "Gnome-text-editor", "gte"};
    EXPECT_FALSE(plain.isPasswordManager("org.gnome.TextEditor"));
}

} // namespace
} // namespace tesk::platform::linuxdesktop
