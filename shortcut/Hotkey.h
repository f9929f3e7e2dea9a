#pragma once
// The one system-wide registration of the lesson shortcut. Pressing it calls
// `onPress`, wherever the keyboard focus is.

#include "platform/Hotkeys.h"
#include "shortcut/Shortcut.h"

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class Hotkey {
public:
    // "Tesk" packed into 32 bits, first character in the top byte, and id 1.
    static constexpr std::uint32_t signature = 0x5465736B;
    static constexpr std::uint32_t id = 1;

    // Installs the press handler; nothing is registered yet.
    explicit Hotkey(platform::Hotkeys& hotkeys);
    // Unregisters and removes the handler.
    ~Hotkey();
    Hotkey(const Hotkey&) = delete;
    Hotkey& operator=(const Hotkey&) = delete;

    // Replaces whatever is registered by `shortcut`; with none, only
    // unregisters and returns true. False when the desktop refuses the
    // combination (nothing is registered then).
    bool registerShortcut(std::optional<Shortcut> shortcut);

    // The shortcut registered now, or none.
    std::optional<Shortcut> current() const { return current_; }

    // Called on every press; does nothing until set.
    std::function<void()> onPress;

private:
    platform::Hotkeys& hotkeys_;
    std::optional<platform::Hotkeys::Registration> ref_;
    std::optional<platform::Hotkeys::Handler> handler_;
    std::optional<Shortcut> current_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tesk
