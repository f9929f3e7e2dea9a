#pragma once
// The key codes of the lesson shortcut (positions on the macOS keyboard
// layout, 37 is L) as X keysyms, which the server turns into the key of the
// user's own layout that types them.

#include <cstdint>
#include <optional>

namespace tesk::platform::linuxdesktop::MacKeys {

// The keysym for a key code: the letters, digits, punctuation, space and
// F1–F12 that a shortcut may use; absent for any other code.
std::optional<std::uint32_t> keysym(std::uint32_t keyCode);

} // namespace tesk::platform::linuxdesktop::MacKeys
