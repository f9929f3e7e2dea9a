/*
 * Checks the rules a shortcut must keep as tables of cases, each run through one loop. A shortcut
 * is a virtual key code and a mask of modifier bits, so 0x1900 is control 0x1000, option 0x800 and
 * command 0x100. The tests go from the key table and the stored setting to the names shown to the
 * user, then to the reasons for refusing a shortcut. The system's own shortcuts come from a
 * simulated system whose fields a test fills in before it calls the check.
 */
#include "shortcut/Shortcut.h"
#include "platform/sim/MemorySettings.h"
#include "platform/sim/SimSystemShortcuts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace tesk;
using nlohmann::json;

namespace {

// The refusal expected word for word when a shortcut has too few modifiers. Control plus one other
// passes, and so do any three.
const std::string modifierMessage = "Use Control with another modifier (like ⌃⌥ or ⌃⌘), or three "
                                    "modifiers, so it doesn't replace a shortcut in your apps.";

// Builds one entry of the symbolic table. A null enabled leaves the member out altogether instead
// of storing null, which is how entry "5" below tests its absence.
json hotKey(json enabled, json type, json parameters) {
    json entry = json::object();
    if (!enabled.is_null()) entry["enabled"] = enabled;
    entry["value"] = {{"type", type}, {"parameters", parameters}};
    return entry;
}

} // namespace

TEST(Shortcut, KeyNameTableIsComplete) {
    // The page's key names and the virtual key codes they stand for, each
    // written out, so that two codes swapped anywhere in the table show.
    const std::map<std::string, std::uint32_t> expected = {
        {"KeyA", 0},          {"KeyB", 11},      {"KeyC", 8},       {"KeyD", 2},
        {"KeyE", 14},         {"KeyF", 3},       {"KeyG", 5},       {"KeyH", 4},
        {"KeyI", 34},         {"KeyJ", 38},      {"KeyK", 40},      {"KeyL", 37},
        {"KeyM", 46},         {"KeyN", 45},      {"KeyO", 31},      {"KeyP", 35},
        {"KeyQ", 12},         {"KeyR", 15},      {"KeyS", 1},       {"KeyT", 17},
        {"KeyU", 32},         {"KeyV", 9},       {"KeyW", 13},      {"KeyX", 7},
        {"KeyY", 16},         {"KeyZ", 6},       {"Digit0", 29},    {"Digit1", 18},
        {"Digit2", 19},       {"Digit3", 20},    {"Digit4", 21},    {"Digit5", 23},
        {"Digit6", 22},       {"Digit7", 26},    {"Digit8", 28},    {"Digit9", 25},
        {"Space", 49},        {"Minus", 27},     {"Equal", 24},     {"BracketLeft", 33},
        {"BracketRight", 30}, {"Semicolon", 41}, {"Quote", 39},     {"Comma", 43},
        {"Period", 47},       {"Slash", 44},     {"Backslash", 42}, {"Backquote", 50},
        {"F1", 122},          {"F2", 120},       {"F3", 99},        {"F4", 118},
        {"F5", 96},           {"F6", 97},        {"F7", 98},        {"F8", 100},
        {"F9", 101},          {"F10", 109},      {"F11", 103},      {"F12", 111},
    };
    auto& codes = Shortcut::codes();
    // Compares names and codes both ways, so a missing, extra or changed pair fails.
    EXPECT_EQ(codes, expected);
    std::set<std::uint32_t> distinct;
    for (auto& [name, code] : codes)
        distinct.insert(code);
    // 26 letters, 10 digits, 12 punctuation keys with Space, and 12 function keys make 60. A set
    // drops repeats, so a code used twice would give a smaller size.
    EXPECT_EQ(distinct.size(), 60u) << "each code must occur once";
    EXPECT_EQ(codes.count("Escape"), 0u);
    EXPECT_EQ(Shortcut::builtInSystemShortcuts().size(), 21u);
}

TEST(Shortcut, ReadsTheStoredSetting) {
    struct Case {
        // Absent means that the setting was never written, which differs from the stored text
        // "off".
        std::optional<json> stored;
        // Absent means that the shortcut is turned off. Bad values don't give this: they fall back
        // to the standard shortcut.
        std::optional<Shortcut> expected;
    };
    // Only the exact shape is accepted: two members, key and mods, both whole numbers that fit 32
    // unsigned bits. Thus 4294967295 is kept while 4294967296 and -1 fall back, as do 4352.0 and
    // the text "4352". Reading doesn't apply the modifier rule, so mods 0 comes back unchanged.
    const Case cases[] = {
        {std::nullopt, Shortcut{37, 0x1900}},
        {json("off"), std::nullopt},
        {json{{"key", 1}, {"mods", 4352}}, Shortcut{1, 0x1100}},
        {json{{"key", 1}, {"mods", "4352"}}, Shortcut::standard()},
        {json{{"key", 1}}, Shortcut::standard()},
        {json{{"key", 1}, {"mods", 4352}, {"extra", "x"}}, Shortcut::standard()},
        {json{{"key", 1}, {"mods", 4352.0}}, Shortcut::standard()},
        {json{{"key", -1}, {"mods", 4352}}, Shortcut::standard()},
        {json{{"key", 4294967296LL}, {"mods", 4352}}, Shortcut::standard()},
        {json{{"key", 4294967295LL}, {"mods", 0}}, Shortcut{4294967295u, 0}},
        {json("on"), Shortcut::standard()},
        {json::array({1, 4352}), Shortcut::standard()},
    };
    for (auto& c : cases) {
        platform::sim::MemorySettings settings;
        // Written only when the case has a value, so the first case really reads a missing
        // setting.
        if (c.stored) settings.set("lessonShortcut", *c.stored);
        EXPECT_EQ(lessonShortcut(settings), c.expected) << (c.stored ? c.stored->dump() : "absent");
    }
    // 6400 is 0x1900 in decimal, the form in which the setting is stored.
    EXPECT_EQ(Shortcut::stored(json{{"key", 37}, {"mods", 6400}}), Shortcut::standard());
    EXPECT_EQ(Shortcut::standard().storedValue(), (json{{"key", 37}, {"mods", 6400}}));
}

TEST(Shortcut, Names) {
    struct Case {
        Shortcut shortcut;
        std::string label;
        std::string spoken;
        // What a menu item needs: the lower-case letter or the character itself, a code from
        // U+F704 upwards for function keys, and empty text for an unknown key. F12 is eleven after
        // F1, so U+F704 becomes U+F70F.
        std::string keyEquivalent;
        std::uint64_t flags;
    };
    const auto ctrl = Shortcut::controlFlag, opt = Shortcut::optionFlag,
               shift = Shortcut::shiftFlag, cmd = Shortcut::commandFlag;
    // Modifiers are named in the order control, option, shift, command, whatever the key. For
    // 0x900 the bits 0x800 and 0x100 give ⌥⌘. Key 53 isn't in the key table, so it shows as "?"
    // and has no menu key, though its flags remain.
    const Case cases[] = {
        {Shortcut::standard(), "⌃⌥⌘L", "Control Option Command L", "l", ctrl | opt | cmd},
        {{40, 0x1200}, "⌃⇧K", "Control Shift K", "k", ctrl | shift},
        {{27, 0x900}, "⌥⌘-", "Option Command Minus", "-", opt | cmd},
        {{49, 0x1200}, "⌃⇧Space", "Control Shift Space", " ", ctrl | shift},
        {{47, 0x1100}, "⌃⌘.", "Control Command Full stop", ".", ctrl | cmd},
        {{47, 0x300}, "⇧⌘.", "Shift Command Full stop", ".", shift | cmd},
        {{111, 0x1800}, "⌃⌥F12", "Control Option F12", "\uF70F", ctrl | opt},
        {{122, 0x1800}, "⌃⌥F1", "Control Option F1", "\uF704", ctrl | opt},
        {{26, 0x1900}, "⌃⌥⌘7", "Control Option Command 7", "7", ctrl | opt | cmd},
        {{42, 0x1800}, "⌃⌥\\", "Control Option Backslash", "\\", ctrl | opt},
        {{50, 0x1800}, "⌃⌥`", "Control Option Backtick", "`", ctrl | opt},
        {{39, 0x1800}, "⌃⌥'", "Control Option Quote", "'", ctrl | opt},
        {{24, 0x1800}, "⌃⌥=", "Control Option Equals", "=", ctrl | opt},
        {{33, 0x1800}, "⌃⌥[", "Control Option Left bracket", "[", ctrl | opt},
        {{53, 0x1800}, "⌃⌥?", "Control Option unknown key", "", ctrl | opt},
        {{37, 0}, "L", "L", "l", 0},
    };
    for (auto& c : cases) {
        // Names the case in each failure, since three expectations share the loop.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.shortcut.label(), c.label);
        EXPECT_EQ(c.shortcut.spoken(), c.spoken);
        EXPECT_EQ(c.shortcut.menuKey(), (Shortcut::MenuKey{c.keyEquivalent, c.flags}));
    }
}

TEST(Shortcut, Problems) {
    // No bindings or table are set here, so the refusals below that name macOS come from the
    // built-in list.
    platform::sim::SimSystemShortcuts none;
    struct Case {
        Shortcut shortcut;
        std::optional<std::string> problem;
    };
    // The last three cases hold control and another modifier, so they pass the modifier rule and
    // are refused only because the system uses them. 0xB00 is 0x800 + 0x200 + 0x100: three
    // modifiers, allowed without control.
    const Case cases[] = {
        {{40, 0x900}, modifierMessage},  // ⌥⌘K
        {{40, 0x300}, modifierMessage},  // ⇧⌘K
        {{40, 0x1000}, modifierMessage}, // ⌃K
        {{40, 0}, modifierMessage},
        {{40, 0x1200}, std::nullopt}, // ⌃⇧K
        {{40, 0xB00}, std::nullopt},  // ⌥⇧⌘K
        {Shortcut::standard(), std::nullopt},
        {{28, 0x1900}, "⌃⌥⌘8 is one of macOS's own shortcuts. Try another."},
        {{49, 0x1800}, "⌃⌥Space is one of macOS's own shortcuts. Try another."},
        {{21, 0x1300}, "⌃⇧⌘4 is one of macOS's own shortcuts. Try another."},
    };
    for (auto& c : cases)
        EXPECT_EQ(c.shortcut.problem(none), c.problem) << c.shortcut.label();
}

TEST(Shortcut, UserSystemShortcutsFromTheSymbolicTable) {
    platform::sim::SimSystemShortcuts system;
    // The second parameter is the key code and the third the modifier mask; the first has no
    // effect on the result. The mask uses other bits than a shortcut does: 0x140000 is command
    // 0x100000 plus control 0x40000, which becomes 0x1100. Each rejected entry has a key code of
    // its own where it has one, so a wrongly accepted entry shows in the result.
    system.symbolic = json{
        {"1", hotKey(1, "standard", {107, 40, 0x140000})},         // ⌃⌘K, enabled as integer
        {"2", hotKey(true, "standard", {65535, 14, 0x1A0000})},    // ⌥⇧⌘E
        {"3", hotKey(0, "standard", {107, 41, 0x140000})},         // disabled
        {"4", hotKey(false, "standard", {107, 42, 0x140000})},     // disabled
        {"5", hotKey(nullptr, "standard", {107, 43, 0x140000})},   // no "enabled"
        {"6", hotKey(true, "button", {107, 44, 0x140000})},        // another type
        {"7", hotKey(true, "standard", {107, 45})},                // two parameters
        {"8", hotKey(true, "standard", {107, 65535, 0x140000})},   // no key
        {"9", hotKey(true, "standard", {107, -3, 0x140000})},      // out of range
        {"10", hotKey(true, "standard", {107, 46, 4294967296LL})}, // out of range
        {"11", hotKey(true, "standard", {107, "46", 0x140000})},   // not an integer
        {"12", hotKey(2, "standard", {107, 47, 0x140000})},        // "enabled" 2
        {"13", "not a map"},
        {"14", hotKey(1, "standard", {107, 17, 0x3E00FF})}, // stray bits dropped
    };
    auto list = Shortcut::userSystemShortcuts(system);
    // A set makes the comparison independent of the order in which the table is walked.
    std::set<std::pair<std::uint32_t, std::uint32_t>> got;
    for (auto& s : list)
        got.insert({s.key, s.mods});
    // Entries "1", "2" and "14" remain. For "14", 0x3E00FF holds the four modifier bits 0x1E0000,
    // which give 0x1B00; 0x200000 and 0xFF are dropped.
    std::set<std::pair<std::uint32_t, std::uint32_t>> expected{
        {40, 0x1100}, {14, 0xB00}, {17, 0x1B00}};
    EXPECT_EQ(got, expected);

    // The check reads the table afresh: a change applies to the next check.
    Shortcut ctrlCmdK{40, 0x1100};
    // Control with command passes the modifier rule, so this refusal can only come from the
    // system's shortcuts.
    EXPECT_EQ(ctrlCmdK.problem(system), "⌃⌘K is one of macOS's own shortcuts. Try another.");
    system.symbolic = std::nullopt;
    EXPECT_EQ(ctrlCmdK.problem(system), std::nullopt);
    // A table of the wrong type counts as an empty one.
    system.symbolic = json("not a map");
    EXPECT_TRUE(Shortcut::userSystemShortcuts(system).empty());
}

TEST(Shortcut, DesktopAcceleratorsJoinTheCheck) {
    struct Case {
        std::string accelerator;
        std::optional<Shortcut> expected;
    };
    // Control, Ctrl and Primary all give 0x1000, Alt and Mod1 give 0x800, and Super gives 0x100.
    // The case of a letter doesn't matter. One unknown part, such as Hyper or F13, rejects the
    // whole accelerator. A single modifier is accepted here, because these describe the desktop's
    // shortcuts and not the user's choice.
    const Case cases[] = {
        {"<Control><Alt>t", Shortcut{17, 0x1800}},
        {"<Primary><Shift>K", Shortcut{40, 0x1200}},
        {"<Super>l", Shortcut{37, 0x100}},
        {"<Shift><Super>period", Shortcut{47, 0x300}},
        {"<Ctrl><Mod1>space", Shortcut{49, 0x1800}},
        {"<Alt>F4", Shortcut{118, 0x800}},
        {"<Control><Alt>5", Shortcut{23, 0x1800}},
        {"<Super>grave", Shortcut{50, 0x100}},
        {"<Control><Alt>Delete", std::nullopt},
        {"<Super>Page_Up", std::nullopt},
        {"<Hyper>a", std::nullopt},
        {"<Control", std::nullopt},
        {"", std::nullopt},
        {"disabled", std::nullopt},
        {"<Super>F13", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(Shortcut::fromAccelerator(c.accelerator), c.expected) << c.accelerator;

    platform::sim::SimSystemShortcuts system;
    // The second binding can't be turned into a shortcut; it must be passed over without hiding
    // the first.
    system.bindings = {"<Control><Shift>k", "<Control><Alt>Delete"};
    EXPECT_EQ((Shortcut{40, 0x1200}).problem(system),
              "⌃⇧K is one of macOS's own shortcuts. Try another.");
    // The same modifiers with another key stay free, so the match needs both parts.
    EXPECT_EQ((Shortcut{41, 0x1200}).problem(system), std::nullopt);
}
