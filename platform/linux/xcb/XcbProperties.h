#pragma once
// Window-property reads over an XCB connection, shared by the back-ends that
// keep a connection of their own (the accessibility reader's front window,
// the workspace's window list, the picture reader's stacking). Each call is
// one round trip; a failed request gives an absent or empty answer.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesk::platform::linuxdesktop {

// The atom of `name` (created when the server lacks it); XCB_ATOM_NONE
// when the request fails.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);

// The screen numbered `number` of the connection's display; null when it
// has no such screen.
xcb_screen_t* screenOf(xcb_connection_t* c, int number);

// A window property's bytes (at most `maxLongs` 32-bit units); absent when
// the window lacks it or the atom is XCB_ATOM_NONE.
std::optional<std::string> windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                          xcb_atom_t type, std::uint32_t maxLongs = 256);

// A property of 32-bit values (CARDINAL, WINDOW or ATOM lists), at most
// `maxValues` of them; empty when absent or not 32-bit.
std::vector<std::uint32_t> windowValues(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                        xcb_atom_t type, std::uint32_t maxValues = 4096);

// The first value of such a property.
std::optional<std::uint32_t> windowValue(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                         xcb_atom_t type);

} // namespace tesk::platform::linuxdesktop
