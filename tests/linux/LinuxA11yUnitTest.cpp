// The display-free parts of the AT-SPI back-end: offsets between characters
// and UTF-16, roles, text attributes to styles, application identifiers, and the
// desktop's settings as X clients read them.

#include "platform/linux/AppIdentity.h"
#include "platform/linux/AtspiShared.h"
#include "platform/linux/AtspiStyle.h"
#include "platform/linux/DesktopFiles.h"
#include "platform/linux/TextOffsets.h"
#include "platform/linux/settings/XSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tesk::platform::linuxdesktop {
namespace {

// Boundaries add up from the widths: the four characters take 1, 2, 1 and 1 UTF-16 units, so they
// start at 0, 1, 3 and 4 and the text ends at 5.
TEST(TextOffsets, ConvertsBetweenCharactersAndUtf16) {
    // "a", U+1F333 (two UTF-16 units, four UTF-8 bytes), "é" (one unit, two
    // bytes), "b".
    TextOffsets t("a\xF0\x9F\x8C\xB3\xC3\xA9"
                  "b");
    // The "b" stands in a literal of its own because \xA9b would be read as one hex escape.
    EXPECT_EQ(t.text(), u"a\U0001F333\u00e9b");
    EXPECT_EQ(t.characters(), 4);
    struct Case {
        int character, utf16;
    };
    // The pair {4, 5} is the end of the text, one past the last character, and is a valid position
    // in both directions. On a character boundary the start and end lookups agree; they differ
    // inside a surrogate pair.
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
    // A character index past the end clamps to the length in UTF-16 units, 5, not to the character
    // count, 4.
    EXPECT_EQ(t.utf16At(99), 5);
}

TEST(TextOffsets, ReplacesMalformedBytes) {
    // A stray continuation byte, a truncated sequence, an overlong "/", an
    // encoded surrogate: each bad byte is one U+FFFD character.
    TextOffsets t("x\x80y\xE2\x82"
                  "z\xC0\xAF"
                  "\xED\xA0\x80");
    // The runs of bad bytes have lengths 1, 2, 2 and 3, which makes eight U+FFFD beside x, y and
    // z: eleven characters. U+FFFD is a single UTF-16 unit, so the character count equals the
    // string's size here.
    EXPECT_EQ(t.text(), u"x\uFFFDy\uFFFD\uFFFDz\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(t.characters(), int(t.text().size()));
    EXPECT_EQ(TextOffsets("").characters(), 0);
}

// The roles that depend on more than the AT-SPI role: blocks read only with
// a text interface, editable text is an input, and a static text leaf under
// a text object (Chromium's) gives no text, so its words are not read twice.
TEST(AtspiRoles, DependOnTextEditingAndTheParent) {
    struct Case {
        AtspiRole role;
        bool hasText, editable, parentHasText;
        const char* expected;
    };
    // The first two rows differ only in the parent, and the label row shows that a label keeps its
    // text under the same kind of parent. The two section rows differ only in the text interface.
    for (Case c : {Case{ATSPI_ROLE_STATIC, true, false, true, Role::group},
                   Case{ATSPI_ROLE_STATIC, true, false, false, Role::staticText},
                   Case{ATSPI_ROLE_LABEL, true, false, true, Role::staticText},
                   Case{ATSPI_ROLE_SECTION, false, false, false, Role::group},
                   Case{ATSPI_ROLE_SECTION, true, false, false, Role::textArea},
                   Case{ATSPI_ROLE_PARAGRAPH, true, true, false, Role::textField},
                   Case{ATSPI_ROLE_PASSWORD_TEXT, true, true, false, Role::secureTextField},
                   Case{ATSPI_ROLE_FRAME, false, false, false, Role::window}}) {
        SCOPED_TRACE(int(c.role));
        // The three facts go in as callables, so roleName decides which of them to ask for. The
        // test checks the resulting name, not which callables ran.
        EXPECT_EQ(atspi::roleName(
                      c.role, [&] { return c.hasText; }, [&] { return c.editable; },
                      [&] { return c.parentHasText; }),
                  c.expected);
    }
    // With all three answers false, a slider is named by the prefix "AT-SPI " and its AT-SPI role
    // name.
    EXPECT_EQ(
        atspi::roleName(
            ATSPI_ROLE_SLIDER, [] { return false; }, [] { return false; }, [] { return false; }),
        "AT-SPI slider");
}

TEST(AtspiStyle, ReadsGtkAttributes) {
    AtspiStyle::Attributes gtk{
        {"family-name", "DejaVu Sans"}, {"size", "12"},     {"scale", "1.5"}, {"weight", "700"},
        {"fg-color", "65535,0,32768"},  {"style", "normal"}};
    auto font = AtspiStyle::font(gtk);
    ASSERT_TRUE(font);
    // Size times scale: 12 * 1.5 = 18.
    EXPECT_EQ(font->size, 18.0);
    // Weight 700 adds the word "Bold" after the family; the style "normal" adds nothing.
    EXPECT_EQ(font->name, "DejaVu Sans Bold");
    auto fg = AtspiStyle::foreground(gtk);
    ASSERT_TRUE(fg);
    EXPECT_DOUBLE_EQ(fg->red, 1.0);
    EXPECT_DOUBLE_EQ(fg->green, 0.0);
    // GTK's channels are 16 bits wide, so 32768 / 65535 is about 0.500008. That is why blue is
    // compared with a tolerance while the two ends of the range come out exact.
    EXPECT_NEAR(fg->blue, 0.5, 1e-4);
}

TEST(AtspiStyle, ReadsBrowserAttributes) {
    AtspiStyle::Attributes web{{"font-family", "Cantarell"},
                               {"font-size", "16px"},
                               {"font-weight", "400"},
                               {"color", "rgb(255, 0, 51)"}};
    auto font = AtspiStyle::font(web);
    ASSERT_TRUE(font);
    // CSS pixels become points at 96 to 72: 16 * 72 / 96 = 12.
    EXPECT_EQ(font->size, 12.0);
    // Weight 400 has no word, so the name is the bare family, with no trailing space.
    EXPECT_EQ(font->name, "Cantarell");
    EXPECT_EQ(AtspiStyle::foreground(web), Colour::fromBytes(255, 0, 51));
}

TEST(AtspiStyle, WeightWordsAndBadValues) {
    struct Case {
        double weight;
        const char* word;
    };
    // A word holds from its own weight upwards: 599 still has none and 600 is the first Semibold.
    // Weights above 900 stay Black.
    for (Case c : {Case{400, ""},
                   {599, ""},
                   {600, "Semibold"},
                   {700, "Bold"},
                   {800, "Heavy"},
                   {900, "Black"},
                   {1000, "Black"}})
        EXPECT_EQ(AtspiStyle::weightWord(c.weight), c.word) << c.weight;

    // Both notations are strict about the number of channels and their range: 70000 is over the
    // 16-bit limit of 65535, and 300 is over the 255 of rgb().
    for (const char* bad : {"", "1,2", "1,2,3,4", "a,b,c", "70000,0,0", "-1,0,0", "rgb(300,0,0)",
                            "rgb(1,2)", "1;2;3"})
        EXPECT_EQ(AtspiStyle::colour(bad), std::nullopt) << bad;

    // Unreadable numbers leave those fields out instead of guessing.
    auto font = AtspiStyle::font({{"size", "big"}, {"weight", "heavy-ish"}, {"scale", "x"}});
    // A font is still returned here, with its fields empty; a style on its own, below, gives no
    // font at all. Callers have to check the fields as well as the font.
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
    // This entry has no StartupWMClass, so the match comes from the file's id.
    EXPECT_EQ(files.match("org.gnome.TextEditor", "Org.gnome.TextEditor"), "org.gnome.TextEditor");
    EXPECT_EQ(files.match("keepassxc", "KeePassXC"), "org.keepassxc.KeePassXC"); // by the id's tail
    EXPECT_EQ(files.match("gimp-2.10", "Gimp-2.10"), std::nullopt); // key outside [Desktop Entry]
    EXPECT_EQ(files.match("old", "Old"), std::nullopt);
    // Five were added: the hidden entry is not kept, while gimp counts although its class key was
    // ignored.
    EXPECT_EQ(files.size(), 4u);
}

TEST(DesktopFiles, ScansApplicationFolders) {
    namespace fs = std::filesystem;
    // The process id keeps the folders of two simultaneous runs apart.
    fs::path root = fs::temp_directory_path() / ("tesk-desktop-files-" + std::to_string(getpid()));
    fs::create_directories(root / "a/applications/kde");
    fs::create_directories(root / "b/applications");
    // Each stream is a temporary, closed at the end of its statement, so the contents are on disk
    // before the scan reads them.
    std::ofstream(root / "a/applications/kde/org.kde.kate.desktop") << "[Desktop Entry]\n";
    std::ofstream(root / "a/applications/tool.desktop") << "[Desktop Entry]\nStartupWMClass=One\n";
    std::ofstream(root / "b/applications/tool.desktop") << "[Desktop Entry]\nStartupWMClass=Two\n";
    std::ofstream(root / "b/applications/notes.txt") << "[Desktop Entry]\n";
    // The scan is given the parents of the "applications" folders and passes over one that does
    // not exist.
    DesktopFiles files = DesktopFiles::scan({root / "a", root / "b", root / "missing"});
    // The tree goes before the checks, so a failed one leaves nothing behind, and the matches
    // below have to work from what the scan already read.
    fs::remove_all(root);

    // The two tool.desktop files share one id and count once; notes.txt has the wrong extension.
    EXPECT_EQ(files.size(), 2u);
    // A subfolder becomes part of the id, joined by a dash: kde/org.kde.kate.desktop is
    // "kde-org.kde.kate".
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
    // Row by row, the preferred name is taken away: the GTK id wins outright, the class "firefox"
    // leads to a desktop file's id, XTerm has no desktop file and keeps its class, and with no
    // class the remaining names serve.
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
    // Near misses: containing "passwords" or being the start of a known name, as "keep" is, must
    // not be enough.
    for (const char* name : {"", "org.gnome.TextEditor", "firefox", "passwords-notes", "keep"})
        EXPECT_FALSE(isPasswordManagerName(name)) << name;

    // Any of its names gives a password manager away.
    AppIdentity renamed{"", "", "", "keepassxc"};
    // The identifier passed in is harmless, so the answer has to come from the identity's last
    // field.
    EXPECT_TRUE(renamed.isPasswordManager("Some.Other.Id"));
    AppIdentity plain{"org.gnome.TextEditor", "gnome-text-editor", "Gnome-text-editor", "gte"};
    EXPECT_FALSE(plain.isPasswordManager("org.gnome.TextEditor"));
}

// An _XSETTINGS_SETTINGS blob in either byte order: integers, strings and
// one colour, which the parser steps over.
class Blob {
public:
    // The header is the byte order flag, three bytes of padding, a serial and the number of
    // settings. That number therefore sits at offset 1 + 3 + 4 = 8; it starts at zero and is
    // rewritten after each setting.
    explicit Blob(bool bigEndian) : big_(bigEndian) {
        bytes_ += char(big_ ? 1 : 0);
        bytes_.append(3, '\0');
        card(4, 7); // serial
        countAt_ = bytes_.size();
        card(4, 0);
    }
    // The cast keeps the bit pattern, so -1 is written as 0xFFFFFFFF and must come back signed.
    Blob& integer(const std::string& name, std::int32_t v) {
        head(0, name);
        card(4, std::uint32_t(v));
        return counted();
    }
    // The length written is that of the text without its padding; a reader has to round it up to
    // find the next setting.
    Blob& text(const std::string& name, const std::string& v) {
        head(1, name);
        card(4, std::uint32_t(v.size()));
        padded(v);
        return counted();
    }
    // A colour is four 16-bit channels, eight bytes whatever the byte order. The filler is not
    // zero, so a parser that steps too short reads a nonsense header next.
    Blob& colour(const std::string& name) {
        head(2, name);
        bytes_.append(8, '\x7f');
        return counted();
    }
    std::string bytes() const { return bytes_; }

private:
    // Appends the low n bytes of v in the blob's byte order: with n = 2, 0x0102 becomes 01 02 when
    // big-endian and 02 01 otherwise.
    void card(int n, std::uint32_t v) {
        for (int i = 0; i < n; ++i)
            bytes_ += char(big_ ? (v >> (8 * (n - 1 - i))) & 0xFF : (v >> (8 * i)) & 0xFF);
    }
    // Fills up to a multiple of four: the 7 bytes of "Xft/DPI" get one zero, the 13 of
    // "Net/ThemeName" three. The outer % 4 makes a length that already fits get none instead of
    // four.
    void padded(const std::string& s) {
        bytes_ += s;
        bytes_.append((4 - s.size() % 4) % 4, '\0');
    }
    // Must come before the value: type, an unused byte, the name's length in two bytes, the padded
    // name, then a serial.
    void head(int type, const std::string& name) {
        bytes_ += char(type);
        bytes_ += '\0';
        card(2, std::uint32_t(name.size()));
        padded(name);
        card(4, 3); // serial of the last change
    }
    // card() can only append, so the settings after the count are set aside, the blob is cut back
    // to the count's offset, and the new count and the settings are put back.
    Blob& counted() {
        ++count_;
        std::string saved = bytes_.substr(countAt_ + 4);
        bytes_.resize(countAt_);
        card(4, count_);
        bytes_ += saved;
        return *this;
    }
    bool big_;
    std::string bytes_;
    std::size_t countAt_ = 0;
    std::uint32_t count_ = 0;
};

TEST(XSettings, ParsesBothByteOrdersAndRejectsTruncatedBlobs) {
    for (bool big : {false, true}) {
        const std::string blob = Blob(big)
                                     .integer("Xft/DPI", 110 * 1024)
                                     .colour("Gtk/Colour")
                                     .text("Net/ThemeName", "Adwaita-dark")
                                     .integer("Gtk/CursorBlink", -1)
                                     .bytes();
        auto settings = XSettings::parse(blob);
        // Three of the four settings are kept. The theme name and the blink setting come after the
        // colour, so they are found only if it was stepped over by its exact size.
        ASSERT_EQ(settings.size(), 3u) << big;
        EXPECT_EQ(std::get<std::int32_t>(settings.at("Xft/DPI")), 110 * 1024);
        EXPECT_EQ(std::get<std::string>(settings.at("Net/ThemeName")), "Adwaita-dark");
        EXPECT_EQ(std::get<std::int32_t>(settings.at("Gtk/CursorBlink")), -1);
        // Nothing at all, a cut inside the header's serial, and a last value short of one byte.
        // The last cut leaves three whole settings, yet the result must be empty: a blob is taken
        // whole or not at all.
        for (std::size_t cut : {std::size_t(0), std::size_t(5), blob.size() - 1})
            EXPECT_TRUE(XSettings::parse(blob.substr(0, cut)).empty()) << cut;
    }
    std::string wrongOrder = Blob(false).integer("Xft/DPI", 1).bytes();
    // The flag is 0 or 1 in a valid blob; 7 is neither, so the rest cannot be read.
    wrongOrder[0] = 7;
    EXPECT_TRUE(XSettings::parse(wrongOrder).empty());
}

TEST(XSettings, ResolutionComesFromTheManagerThenTheResourcesThenTheDefault) {
    // Xft/DPI is in 1024ths of a dot per inch: 144 * 1024 stands for 144.
    auto dpi = [](std::int32_t xftDpi) {
        return XSettings::parse(Blob(false).integer("Xft/DPI", xftDpi).bytes());
    };
    const std::string resources = "Xcursor.size:\t24\nXft.dpi:\t120\nXft.antialias:\t1\n";
    struct Case {
        XSettings::Settings settings;
        std::string resources;
        double expected;
    };
    // The resources count when the manager gives no usable value, and 96 when they give none
    // either. The resource's name must match in full, and its value may have a fraction, a tab
    // before it or a carriage return after it.
    for (const Case& c : {
             Case{dpi(144 * 1024), resources, 144},
             Case{dpi(-1), resources, 120},  // the manager's "unset"
             Case{dpi(5000 * 1024), "", 96}, // implausible
             Case{{}, resources, 120},
             Case{{}, "Xft.dpi: 96.5\r\n", 96.5},
             Case{{}, "Xft.dpi:\tlots\n", 96},
             Case{{}, "Xft.dpix: 200\n", 96}, // another resource
             Case{{}, "", 96},
         })
        EXPECT_EQ(XSettings::dotsPerInch(c.settings, c.resources), c.expected) << c.resources;
}

TEST(XSettings, DarkLookFromTheThemeOrTheSwitch) {
    auto theme = [](const std::string& name) {
        return XSettings::parse(Blob(false).text("Net/ThemeName", name).bytes());
    };
    EXPECT_TRUE(XSettings::prefersDark(theme("Adwaita-dark")));
    EXPECT_TRUE(XSettings::prefersDark(theme("Yaru-Dark")));
    EXPECT_FALSE(XSettings::prefersDark(theme("Adwaita")));
    // The theme's name has to end in "-dark", in either case; merely containing the word is not
    // enough.
    EXPECT_FALSE(XSettings::prefersDark(theme("Darkish")));
    EXPECT_FALSE(XSettings::prefersDark({}));
    // The switch is enough without a theme name.
    EXPECT_TRUE(XSettings::prefersDark(
        XSettings::parse(Blob(true).integer("Gtk/ApplicationPreferDarkTheme", 1).bytes())));
}

} // namespace
} // namespace tesk::platform::linuxdesktop
