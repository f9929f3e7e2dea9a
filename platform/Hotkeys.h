#pragma once
// The global hot-key seam: one key combination, registered system-wide, whose
// presses reach the main thread wherever the keyboard focus is.
//
// Combinations are given as a virtual key code of the macOS keyboard layout
// (37 is L) and a Carbon modifier mask (0x1000 Control, 0x800 Option, 0x200
// Shift, 0x100 Command); a back-end translates them (on X11, Option is Alt
// and Command is Super).

#include <cstdint>
#include <functional>
#include <optional>

namespace tesk::platform {

class Hotkeys {
public:
    using Registration = std::uint64_t;
    using Handler = std::uint64_t;

    virtual ~Hotkeys() = default;

    // Installs a handler that every press of a registered combination calls,
    // on the main thread. The press goes no further.
    virtual Handler installHandler(std::function<void()> onPress) = 0;
    virtual void removeHandler(Handler handler) = 0;

    // Registers the combination under the given identity (a four-character
    // signature and a number). None when the desktop refuses it, as it does
    // when another application holds the combination.
    virtual std::optional<Registration> registerHotkey(std::uint32_t key, std::uint32_t mods,
                                                       std::uint32_t signature,
                                                       std::uint32_t id) = 0;
    virtual void unregisterHotkey(Registration registration) = 0;
};

} // namespace tesk::platform
