/*
 * Wraps XCB's request and reply pairs so that callers get plain values and never a reply to free.
 * The property readers share propertyReply, which blocks until the server answers; they copy the
 * data out and then release the reply. windowValue is windowValues limited to a single item.
 */
#include "platform/linux/xcb/XcbProperties.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tesk::platform::linuxdesktop {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_screen_t* screenOf(xcb_connection_t* c, int number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Counts down the remaining screens: with two screens, number 2 uses both up and gives null. A
    // negative number never enters the loop and gives the first screen.
    for (int i = 0; i < number && screens.rem; ++i)
        xcb_screen_next(&screens);
    return screens.rem ? screens.data : nullptr;
}

namespace {

// The reply to a property request; null when it failed. Freed by the caller.
xcb_get_property_reply_t* propertyReply(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                        xcb_atom_t type, std::uint32_t longs) {
    if (atom == XCB_ATOM_NONE) return nullptr;
    // The zero after the connection leaves the property in place after reading, and the later one
    // starts at its beginning. The limit counts four-byte units, so 256 allows 1024 bytes.
    auto cookie = xcb_get_property(c, 0, window, atom, type, 0, longs);
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, &error);
    std::free(error);
    return reply;
}

} // namespace

std::optional<std::string> windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                          xcb_atom_t type, std::uint32_t maxLongs) {
    xcb_get_property_reply_t* reply = propertyReply(c, window, atom, type, maxLongs);
    if (!reply) return std::nullopt;
    std::optional<std::string> out;
    // The server answers with type NONE when the property does not exist. One that exists but is
    // empty, or has another type than asked for, gives an empty string instead.
    if (reply->type != XCB_ATOM_NONE) {
        int length = xcb_get_property_value_length(reply);
        out.emplace(static_cast<const char*>(xcb_get_property_value(reply)),
                    std::size_t(std::max(length, 0)));
    }
    std::free(reply);
    return out;
}

std::vector<std::uint32_t> windowValues(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                        xcb_atom_t type, std::uint32_t maxValues) {
    std::vector<std::uint32_t> out;
    xcb_get_property_reply_t* reply = propertyReply(c, window, atom, type, maxValues);
    if (!reply) return out;
    // Items of 8 or 16 bits would be packed more tightly and come out as wrong numbers if copied
    // as 32-bit ones.
    if (reply->type != XCB_ATOM_NONE && reply->format == 32) {
        int length = xcb_get_property_value_length(reply);
        // The length is in bytes, so 12 of them make 3 values.
        out.resize(std::size_t(std::max(length, 0)) / 4);
        if (!out.empty()) std::memcpy(out.data(), xcb_get_property_value(reply), out.size() * 4);
    }
    std::free(reply);
    return out;
}

std::optional<std::uint32_t> windowValue(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                         xcb_atom_t type) {
    auto values = windowValues(c, window, atom, type, 1);
    if (values.empty()) return std::nullopt;
    return values.front();
}

} // namespace tesk::platform::linuxdesktop
