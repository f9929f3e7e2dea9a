#pragma once
// A colour as the screen shows it: sRGB components from 0 to 1.

namespace tesk::platform {

struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Colour&) const = default;

    // From 8-bit components (0…255), opaque.
    static Colour fromBytes(int red, int green, int blue) {
        return {red / 255.0, green / 255.0, blue / 255.0, 1.0};
    }
};

} // namespace tesk::platform
