#pragma once
// What the overlay has drawn, as one JSON record for scripts and tests that
// look at the program from outside: the application in front and, for every
// drawn word, its English, the characters and romanisation drawn, the
// characters' font size, the English word's rectangle as read and the drawn
// plate's rectangle, all in screen units (origin at the top-left of the
// primary display, y downward).

#include "overlay/Overlay.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tesk::app {

// {"app", "words": [{"en", "chars", "roman", "size", "word": [x, y, w, h],
// "plate": [x, y, w, h]}]} from the overlay's shown words and each view's
// last pass. A shown word without a plate (its fade has not begun) is left
// out. `primaryHeight` is the primary display's height, for turning the
// views' coordinates into screen coordinates.
nlohmann::json drawnReport(const std::string& app, const Overlay& overlay, double primaryHeight);

} // namespace tesk::app
