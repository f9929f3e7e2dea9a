/*
 * Holds the time-out that the readers share and turns raw AT-SPI rectangles and roles into the
 * values they hand on.
 */
#include "platform/linux/AtspiShared.h"

#include <atspi/atspi.h>

namespace tesk::platform::linuxdesktop::atspi {

namespace {
int timeout = 250;
} // namespace

int timeoutMs() {
    return timeout;
}

void setTimeoutMs(int ms) {
    timeout = ms;
}

std::optional<Rect> frameFrom(int x, int y, int width, int height) {
    // One off-screen coordinate is enough, and the size is then ignored, even a negative one.
    if (x == offScreen || y == offScreen) return Rect{double(offScreen), double(offScreen), 0, 0};
    if (width < 0 || height < 0) return std::nullopt;
    return Rect{double(x), double(y), double(width), double(height)};
}

std::optional<Rect> boundsFrom(int x, int y, int width, int height) {
    // Tested first, since frameFrom() would return an empty rectangle here instead of nothing.
    if (x == offScreen || y == offScreen) return std::nullopt;
    return frameFrom(x, y, width, height);
}

std::string otherRoleName(AtspiRole role) {
    gchar* name = atspi_role_get_name(role);
    std::string out = "AT-SPI ";
    if (name) out += name;
    g_free(name);
    return out;
}

} // namespace tesk::platform::linuxdesktop::atspi
