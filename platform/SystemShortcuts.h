#pragma once
// The desktop's own keyboard shortcuts, read-only and read afresh at every
// call: the lesson shortcut must not take a key combination that the desktop
// already uses. Two raw forms are offered; a desktop gives whichever it has.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

class SystemShortcuts {
public:
    virtual ~SystemShortcuts() = default;

    // The symbolic hot-key table in the macOS form: a map from an identifier
    // to {"enabled", "value": {"type", "parameters": [char, key code, flags]}}.
    // None where the desktop keeps no such table or it cannot be read.
    virtual std::optional<nlohmann::json> symbolicHotKeys() const = 0;

    // Key bindings as accelerator texts ("<Super>l", "<Control><Alt>t"), as
    // GNOME and GTK write them. Empty where there are none or they cannot be
    // read.
    virtual std::vector<std::string> accelerators() const = 0;
};

// A desktop whose shortcuts cannot be read: only the built-in list applies.
class NoSystemShortcuts final : public SystemShortcuts {
public:
    std::optional<nlohmann::json> symbolicHotKeys() const override { return std::nullopt; }
    std::vector<std::string> accelerators() const override { return {}; }
};

} // namespace tesk::platform
