/*
 * Asks the X server through the X-Resource extension which local process is behind a window.
 * windowCreatorsKnown finds out whether the server can answer and belongs before the first
 * windowCreatorPid on a connection. Both wait for the server's reply and free whatever it
 * returned, errors included.
 */
#include "platform/linux/xres/WindowCreator.h"

#include <xcb/res.h>

#include <cstdint>
#include <cstdlib>

namespace tesk::platform::linuxdesktop {

namespace {

// What one client-id query asks: a window and the kinds of identifier
// wanted. Taken from the request's own signature.
template <class Query>
Query queryOf(xcb_res_query_client_ids_cookie_t (*)(xcb_connection_t*, std::uint32_t,
                                                    const Query*));
using ClientIdQuery = decltype(queryOf(&xcb_res_query_client_ids));

} // namespace

bool windowCreatorsKnown(xcb_connection_t* c) {
    if (!c || xcb_connection_has_error(c)) return false;
    // Checked before anything is sent, because XCB shuts the connection down on a request for an
    // extension the server lacks.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (!extension || !extension->present) return false;
    xcb_generic_error_t* error = nullptr;
    xcb_res_query_version_reply_t* version =
        xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), &error);
    std::free(error);
    // Versions 1.2, 1.3 and 2.0 pass; 1.1 does not.
    bool known = version && (version->server_major > 1 ||
                             (version->server_major == 1 && version->server_minor >= 2));
    std::free(version);
    return known;
}

std::optional<std::int32_t> windowCreatorPid(xcb_connection_t* c, xcb_window_t window) {
    if (!c || window == XCB_WINDOW_NONE) return std::nullopt;
    const ClientIdQuery asked{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_generic_error_t* error = nullptr;
    xcb_res_query_client_ids_reply_t* reply =
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &asked), &error);
    std::free(error);
    if (!reply) return std::nullopt;
    std::optional<std::int32_t> pid;
    // Stops at the first usable process id; an empty list of answers leaves the result absent.
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem && !pid;
         xcb_res_client_id_value_next(&it)) {
        const auto& [answered, length] = *it.data;
        // An answer of length zero carries no value to read.
        if (answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID && length >= 1) {
            auto value = *xcb_res_client_id_value_value(it.data);
            // Zero and numbers beyond the signed range are passed over, so the cast cannot produce
            // a negative id.
            if (value > 0 && value <= std::uint32_t(INT32_MAX)) pid = std::int32_t(value);
        }
    }
    std::free(reply);
    return pid;
}

} // namespace tesk::platform::linuxdesktop
