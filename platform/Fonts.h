#pragma once
// The fonts seam: whether a named font is installed, the system font, and the
// size of a string drawn in a font. Names are the faces the overlay asks for
// by name; a back-end may answer for a name through a face of its own that
// stands in for it (the same script and weight), and then draws with that
// face whenever the name comes back in a font.

#include "platform/Geometry.h"

#include <string>
#include <string_view>

namespace tesk::platform {

enum class FontWeight { regular, semibold };

struct Font {
    // The face's name; empty for the system font.
    std::string name;
    double size = 0;
    // The weight of the system font (a named face carries its own weight).
    FontWeight weight = FontWeight::regular;

    bool operator==(const Font&) const = default;
    bool isSystem() const { return name.empty(); }
};

class Fonts {
public:
    virtual ~Fonts() = default;
    // True when a face with this name (or one standing in for it) exists.
    virtual bool exists(std::string_view name) const = 0;
    // The system's user-interface font.
    virtual Font systemFont(double size, FontWeight weight) const { return Font{{}, size, weight}; }
    // The size of `text` (UTF-8) set on one line in `font`: its advance width
    // and its line height, in points.
    virtual Size measure(std::string_view text, const Font& font) const = 0;
};

} // namespace tesk::platform
