#pragma once
// What an overlay window shows: filled plates, rounded bars and runs of text,
// in drawing order, in the window's own coordinates (origin at the top-left,
// y downward, points). The overlay computes it; a back-end only renders it.
// Every item carries an opacity that multiplies its colour's alpha.

#include "platform/Colour.h"
#include "platform/Fonts.h"
#include "platform/Geometry.h"

#include <string>
#include <variant>
#include <vector>

namespace tesk::platform {

struct DisplayList {
    // A filled rectangle.
    struct Plate {
        Rect rect;
        Colour colour;
        double opacity = 1;
        bool operator==(const Plate&) const = default;
    };
    // A filled rectangle with rounded corners.
    struct Bar {
        Rect rect;
        double radius = 0;
        Colour colour;
        double opacity = 1;
        bool operator==(const Bar&) const = default;
    };
    // A string set on one line; `origin` is the top-left corner of its line
    // box (the box whose size Fonts::measure gives).
    struct Text {
        std::string text; // UTF-8
        Font font;
        Colour colour;
        double opacity = 1;
        Point origin;
        bool operator==(const Text&) const = default;
    };
    using Item = std::variant<Plate, Bar, Text>;

    std::vector<Item> items;
    // Where the window takes the mouse while it accepts it (see
    // OverlayWindows::Window::setIgnoresMouse): each word's hit area, edges
    // included. Elsewhere clicks go through to the windows below.
    std::vector<Rect> hitAreas;

    bool operator==(const DisplayList&) const = default;
    bool empty() const { return items.empty(); }
};

} // namespace tesk::platform
