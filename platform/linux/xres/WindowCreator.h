#pragma once
// Which process created an X window, as the X server itself knows it
// (X-Resource 1.2's client-id query): the owner of a window that carries no
// _NET_WM_PID (plain Xlib programs and some toolkits never set it). Only
// clients on this machine have a process the server can name.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace tesk::platform::linuxdesktop {

// Whether the server answers client-id queries (X-Resource 1.2 or later).
// One round trip; ask once per connection.
bool windowCreatorsKnown(xcb_connection_t* c);

// The process that created `window`; absent when the server cannot say
// (a remote client, a window gone, no X-Resource 1.2).
std::optional<std::int32_t> windowCreatorPid(xcb_connection_t* c, xcb_window_t window);

} // namespace tesk::platform::linuxdesktop
