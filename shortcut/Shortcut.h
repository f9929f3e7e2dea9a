#pragma once
// The lesson shortcut as a value: a key code and a modifier mask, its stored
// form in the settings, its names (symbols, words, menu key) and the checks
// that keep it off combinations the user's applications or the desktop use.
//
// Key codes are the position-based virtual key codes of the macOS keyboard
// layout (37 is L) and the mask uses the Carbon modifier bits; the desktop
// back-ends translate both (on Linux, Command is Super and Option is Alt).

#include "platform/Settings.h"
#include "platform/SystemShortcuts.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

struct Shortcut {
    std::uint32_t key = 37;
    std::uint32_t mods = 0x1900;

    // Modifier bits of `mods`, in the order they are always listed.
    static constexpr std::uint32_t control = 0x1000;
    static constexpr std::uint32_t option = 0x800;
    static constexpr std::uint32_t shift = 0x200;
    static constexpr std::uint32_t command = 0x100;

    // Menu-item modifier flags (bits 18, 19, 17 and 20).
    static constexpr std::uint64_t controlFlag = 1u << 18;
    static constexpr std::uint64_t optionFlag = 1u << 19;
    static constexpr std::uint64_t shiftFlag = 1u << 17;
    static constexpr std::uint64_t commandFlag = 1u << 20;

    bool operator==(const Shortcut&) const = default;

    // ⌃⌥⌘L: in force whenever no valid shortcut is stored.
    static Shortcut standard() { return Shortcut{37, 0x1900}; }

    // A stored map {"key": n, "mods": n} of integers in 0…4294967295; none
    // for anything else.
    static std::optional<Shortcut> stored(const nlohmann::json& value);
    // The stored form of this shortcut.
    nlohmann::json storedValue() const;

    struct KeyName {
        std::string shown;
        std::string spoken;
    };
    KeyName keyName() const;

    // Modifier symbols then the key, no separators: "⌃⌥⌘L".
    std::string label() const;
    // Modifier words then the key, spaces between: "Control Option Command L".
    std::string spoken() const;

    struct MenuKey {
        std::string keyEquivalent; // UTF-8; empty when the key has none
        std::uint64_t flags = 0;
        bool operator==(const MenuKey&) const = default;
    };
    MenuKey menuKey() const;

    // Why this shortcut may not be used, or none. Reads the desktop's own
    // shortcuts afresh.
    std::optional<std::string> problem(const platform::SystemShortcuts& system) const;

    // The page's key names (web keyboard-event codes) → key codes: 60 entries.
    static const std::map<std::string, std::uint32_t>& codes();
    // The combinations the desktop always reserves.
    static const std::vector<Shortcut>& builtInSystemShortcuts();
    // The user's own enabled desktop shortcuts, read afresh.
    static std::vector<Shortcut> userSystemShortcuts(const platform::SystemShortcuts& system);
    // One accelerator text ("<Control><Alt>t") as a shortcut; none when a
    // modifier or the key has no place in this model.
    static std::optional<Shortcut> fromAccelerator(const std::string& accelerator);
};

// The shortcut in force from the "lessonShortcut" setting: none when it is
// "off", the stored shortcut when valid, otherwise the standard one.
std::optional<Shortcut> lessonShortcut(const platform::Settings& settings);

} // namespace tesk
