/*
 * Turns a key code with modifier bits into the forms the program needs: stored JSON, a label,
 * spoken words and a menu key equivalent. The names in codes() link these forms: keyName() goes
 * from code to name, and fromAccelerator() goes from accelerator text through a name to a code.
 * problem() judges a candidate by its modifiers first, then against the built-in list and the
 * user's own system shortcuts. Input that cannot be read yields none or is skipped rather than
 * raising an error, and lessonShortcut() falls back to the standard shortcut.
 */
#include "shortcut/Shortcut.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tesk {

namespace {

using json = nlohmann::json;

// One modifier in its different forms: `bit` is tested in Shortcut::mods, `flag` is what menuKey()
// puts in its result.
struct Modifier {
    std::uint32_t bit;
    const char* symbol;
    const char* word;
    std::uint64_t flag;
};

// The order of the rows is the order in which label() and spoken() name the modifiers.
constexpr Modifier modifiers[] = {
    {Shortcut::control, "\u2303", "Control", Shortcut::controlFlag},
    {Shortcut::option, "\u2325", "Option", Shortcut::optionFlag},
    {Shortcut::shift, "\u21E7", "Shift", Shortcut::shiftFlag},
    {Shortcut::command, "\u2318", "Command", Shortcut::commandFlag},
};

// `name` must match a name in codes(), or keyName() cannot find the row.
struct Punctuation {
    const char* name;
    const char* shown;
    const char* spoken;
};

constexpr Punctuation punctuation[] = {
    {"Space", "Space", "Space"},
    {"Minus", "-", "Minus"},
    {"Equal", "=", "Equals"},
    {"BracketLeft", "[", "Left bracket"},
    {"BracketRight", "]", "Right bracket"},
    {"Semicolon", ";", "Semicolon"},
    {"Quote", "'", "Quote"},
    {"Comma", ",", "Comma"},
    {"Period", ".", "Full stop"},
    {"Slash", "/", "Slash"},
    {"Backslash", "\\", "Backslash"},
    {"Backquote", "`", "Backtick"},
};

bool startsWith(const std::string& text, const std::string& prefix) {
    // compare() stops at the end of a shorter text, which then simply differs from the prefix; no
    // length check is needed.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// An integer that fits an unsigned 32-bit field, or none.
std::optional<std::uint32_t> uint32Of(const json& value) {
    // Numbers with a fraction part are refused even when whole: 49.0 is a float to the JSON
    // library, 49 an integer.
    if (!value.is_number_integer()) return std::nullopt;
    // Unsigned values are read as such, because one above the signed 64-bit range would turn
    // negative in the signed reading below.
    if (value.is_number_unsigned()) {
        auto n = value.get<std::uint64_t>();
        if (n > 0xFFFFFFFFu) return std::nullopt;
        return static_cast<std::uint32_t>(n);
    }
    auto n = value.get<std::int64_t>();
    if (n < 0 || n > 0xFFFFFFFF) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

// Appends one code point as one to four bytes: 0xF704 takes the three-byte branch and becomes EF
// 9C 84. It checks nothing itself; the caller must rule out surrogates and values above 0x10FFFF.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Key names of the accelerator texts (X keysym names) that have a place in
// the key-name table; letters, digits and F-keys are handled by rule.
const std::map<std::string, std::string>& keysymNames() {
    static const std::map<std::string, std::string> names{
        {"space", "Space"},
        {"minus", "Minus"},
        {"equal", "Equal"},
        {"bracketleft", "BracketLeft"},
        {"bracketright", "BracketRight"},
        {"semicolon", "Semicolon"},
        {"apostrophe", "Quote"},
        {"comma", "Comma"},
        {"period", "Period"},
        {"slash", "Slash"},
        {"backslash", "Backslash"},
        {"grave", "Backquote"},
    };
    return names;
}

std::string lowerAscii(std::string text) {
    // The cast to unsigned char is required: tolower() is undefined for negative values, which a
    // plain char above 0x7F can have.
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Each code appears once, so keyName() can search the table backwards. Zero is a real key here
// (KeyA) and must not be used to mean "no key".
const std::map<std::string, std::uint32_t>& Shortcut::codes() {
    static const std::map<std::string, std::uint32_t> table{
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
    return table;
}

// problem() looks for an equal entry in this list, so the same key with one modifier more or less
// is not reserved by it.
const std::vector<Shortcut>& Shortcut::builtInSystemShortcuts() {
    static const std::vector<Shortcut> list{
        {49, 0x1800}, {49, 0x1100}, {49, 0x900}, {12, 0x1100}, {3, 0x1100},  {2, 0x1100},
        {2, 0x900},   {20, 0x300},  {21, 0x300}, {23, 0x300},  {20, 0x1300}, {21, 0x1300},
        {28, 0x1900}, {28, 0x900},  {24, 0x900}, {27, 0x900},  {47, 0x1900}, {43, 0x1900},
        {96, 0x900},  {44, 0x300},  {53, 0x900},
    };
    return list;
}

std::optional<Shortcut> Shortcut::stored(const json& value) {
    if (!value.is_object()) return std::nullopt;
    // One member that is not an integer spoils the whole value, even one besides "key" and "mods".
    for (auto& [name, member] : value.items())
        if (!member.is_number_integer()) return std::nullopt;
    // Checked before the lookups below, since operator[] on a const JSON object requires the key
    // to exist.
    if (!value.contains("key") || !value.contains("mods")) return std::nullopt;
    auto key = uint32Of(value["key"]);
    auto mods = uint32Of(value["mods"]);
    if (!key || !mods) return std::nullopt;
    return Shortcut{*key, *mods};
}

json Shortcut::storedValue() const {
    return json{{"key", key}, {"mods", mods}};
}

// Finds the name by its code, then strips the prefix: 7 gives "KeyX" and so "X". A code outside
// the table leaves the name empty, which passes every test below and ends as "?".
Shortcut::KeyName Shortcut::keyName() const {
    std::string name;
    for (auto& [n, code] : codes())
        if (code == key) name = n;
    if (startsWith(name, "Key")) return {name.substr(3), name.substr(3)};
    if (startsWith(name, "Digit")) return {name.substr(5), name.substr(5)};
    // Among the names in codes(), only the F-keys start with "F"; the letter F is "KeyF" and has
    // been answered above.
    if (startsWith(name, "F")) return {name, name};
    for (auto& p : punctuation)
        if (name == p.name) return {p.shown, p.spoken};
    return {"?", "unknown key"};
}

std::string Shortcut::label() const {
    std::string out;
    for (auto& m : modifiers)
        if (mods & m.bit) out += m.symbol;
    return out + keyName().shown;
}

// Control, Option and the Space key give "Control Option Space".
std::string Shortcut::spoken() const {
    std::string out;
    for (auto& m : modifiers) {
        if (!(mods & m.bit)) continue;
        out += m.word;
        out += ' ';
    }
    return out + keyName().spoken;
}

Shortcut::MenuKey Shortcut::menuKey() const {
    MenuKey out;
    for (auto& m : modifiers)
        if (mods & m.bit) out.flags |= m.flag;
    auto shown = keyName().shown;
    // The order of these tests matters. "?" is one character long and would become a key
    // equivalent if the length were tested first; the letter F is also one character and must not
    // reach the F-key branch.
    if (shown == "Space") {
        out.keyEquivalent = " ";
    } else if (shown == "?") {
        // No key, no key equivalent.
    } else if (shown.size() == 1) {
        // Lower case, so Shift shows only in the flags; digits and punctuation pass through
        // unchanged.
        out.keyEquivalent =
            std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(shown[0]))));
    } else if (startsWith(shown, "F")) {
        unsigned n = 0;
        auto digits = std::string_view(shown).substr(1);
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
            // F1 gives 0xF704 and F12 gives 0xF70F.
            std::uint64_t cp = 0xF703ull + n;
            bool valid = cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
            if (valid) appendUtf8(out.keyEquivalent, static_cast<std::uint32_t>(cp));
        }
    }
    return out;
}

// Returns the text to show the user, or none when the shortcut may be used. Whether another
// application holds it is not known here; LessonShortcut::set() finds that out with a trial
// registration.
std::optional<std::string> Shortcut::problem(const platform::SystemShortcuts& system) const {
    int count = 0;
    for (auto& m : modifiers)
        if (mods & m.bit) ++count;
    bool hasControl = (mods & control) != 0;
    // Control with Option passes, Option with Command does not, and Option, Shift and Command
    // together pass without Control.
    if (!((hasControl && count >= 2) || count >= 3))
        return "Use Control with another modifier (like \u2303\u2325 or \u2303\u2318), or three "
               "modifiers, so it doesn't replace a shortcut in your apps.";
    auto& builtIn = builtInSystemShortcuts();
    bool reserved = std::find(builtIn.begin(), builtIn.end(), *this) != builtIn.end();
    // The system's own settings are read only when the built-in list has no match.
    if (!reserved) {
        auto user = userSystemShortcuts(system);
        reserved = std::find(user.begin(), user.end(), *this) != user.end();
    }
    if (reserved) return label() + " is one of macOS's own shortcuts. Try another.";
    return std::nullopt;
}

// Gathers shortcuts from two sources, the symbolic hot key table and the accelerator texts. An
// entry that is switched off or has an unexpected shape is skipped alone, so it does not hide the
// rest. Duplicates may remain; they do no harm to the search in problem().
std::vector<Shortcut> Shortcut::userSystemShortcuts(const platform::SystemShortcuts& system) {
    std::vector<Shortcut> out;
    if (auto table = system.symbolicHotKeys(); table && table->is_object()) {
        for (auto& [id, entry] : table->items()) {
            if (!entry.is_object() || !entry.contains("enabled")) continue;
            auto& enabled = entry["enabled"];
            // The switch may be stored as a boolean or as the number 1.
            bool on = (enabled.is_boolean() && enabled.get<bool>()) ||
                      (enabled.is_number_integer() && enabled.get<std::int64_t>() == 1);
            if (!on) continue;
            auto value = entry.find("value");
            if (value == entry.end() || !value->is_object()) continue;
            auto type = value->find("type");
            if (type == value->end() || *type != json("standard")) continue;
            auto parameters = value->find("parameters");
            if (parameters == value->end() || !parameters->is_array() || parameters->size() != 3)
                continue;
            // The character takes no part in the result, but an entry where it is no unsigned
            // 32-bit number is skipped too.
            auto character = uint32Of((*parameters)[0]);
            auto key = uint32Of((*parameters)[1]);
            auto flags = uint32Of((*parameters)[2]);
            if (!character || !key || !flags) continue;
            if (*key == 0xFFFF) continue;
            std::uint32_t mods = 0;
            // Translates the table's flag bits into Shortcut's own, leaving others out: 0x140000
            // has bits 18 and 20 set and becomes control and command.
            if (*flags & (1u << 17)) mods |= shift;
            if (*flags & (1u << 18)) mods |= control;
            if (*flags & (1u << 19)) mods |= option;
            if (*flags & (1u << 20)) mods |= command;
            out.push_back({*key, mods});
        }
    }
    for (auto& accelerator : system.accelerators())
        if (auto s = fromAccelerator(accelerator)) out.push_back(*s);
    return out;
}

// Reads the modifiers in angle brackets, then takes the rest as the key: "<Control><Alt>t" gives
// control and option with "KeyT", code 17. An unknown modifier refuses the whole text, since
// dropping it would describe a different shortcut.
std::optional<Shortcut> Shortcut::fromAccelerator(const std::string& accelerator) {
    std::uint32_t mods = 0;
    std::size_t at = 0;
    while (at < accelerator.size() && accelerator[at] == '<') {
        auto close = accelerator.find('>', at);
        if (close == std::string::npos) return std::nullopt;
        auto name = lowerAscii(accelerator.substr(at + 1, close - at - 1));
        if (name == "control" || name == "ctrl" || name == "primary" || name == "ctl")
            mods |= control;
        else if (name == "alt" || name == "mod1")
            mods |= option;
        else if (name == "shift" || name == "shft")
            mods |= shift;
        else if (name == "super" || name == "mod4")
            mods |= command;
        else
            return std::nullopt; // Meta, Hyper and the rest have no place here
        // Moves past the ">", so that after the last modifier `at` is where the key name starts.
        at = close + 1;
    }
    auto key = accelerator.substr(at);
    std::string name;
    if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) {
        name = "Key" +
               std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
    } else if (key.size() == 1 && std::isdigit(static_cast<unsigned char>(key[0]))) {
        name = "Digit" + key;
    } else if (key.size() >= 2 && (key[0] == 'F' || key[0] == 'f')) {
        // Only the first letter is put in upper case. Whatever follows is left to the table: "f5"
        // is found as "F5", while "F13" is not there and gives none.
        name = "F" + key.substr(1);
    } else if (auto it = keysymNames().find(lowerAscii(key)); it != keysymNames().end()) {
        name = it->second;
    }
    // A text without a usable key, such as "<Control>" alone, arrives with an empty name and is
    // refused here.
    auto it = codes().find(name);
    if (it == codes().end()) return std::nullopt;
    return Shortcut{it->second, mods};
}

// Only the word "off" means no shortcut. A missing value, or one that stored() cannot read, gives
// the standard shortcut, so a damaged setting does not switch the feature off.
std::optional<Shortcut> lessonShortcut(const platform::Settings& settings) {
    auto value = settings.value("lessonShortcut");
    if (value && value->is_string() && value->get<std::string>() == "off") return std::nullopt;
    if (value)
        if (auto s = Shortcut::stored(*value)) return s;
    return Shortcut::standard();
}

} // namespace tesk
