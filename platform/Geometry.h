/*
 * Plain value types with exact, field-by-field equality. The far edges of a rectangle are derived
 * from origin and size on each call, and the overlap tests build on them. Nothing here fixes
 * whether y runs up or down.
 */
#pragma once
// Points, sizes and rectangles in points (doubles), as the window system and
// the accessibility interface give them.

#include <algorithm>
#include <cmath>

namespace tesk::platform {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Rect&) const = default;
    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // Negated comparisons make a NaN size count as empty, like a zero or negative one.
    bool isEmpty() const { return !(width > 0) || !(height > 0); }
    // Half-open: x = 0, width = 10 holds 0 but not 10, so adjoining rectangles never share a
    // point.
    bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool intersects(const Rect& o) const {
        return x < o.maxX() && o.x < maxX() && y < o.maxY() && o.y < maxY();
    }
    Rect intersection(const Rect& o) const {
        double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // Rectangles that merely touch give the all-zero rectangle, not a sliver at the shared
        // edge.
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // Negative amounts grow the rectangle. Nothing is clamped: width 10 inset by 6 becomes -2,
    // which isEmpty() reports.
    Rect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    // Every coordinate finite and within the range of a 64-bit integer.
    bool isUsable() const {
        auto fits = [](double v) { return std::isfinite(v) && std::fabs(v) < 9.2e18; };
        // The far edges need their own check: 9e18 fits, but 9e18 + 9e18 does not.
        return fits(x) && fits(y) && fits(width) && fits(height) && fits(x + width) &&
               fits(y + height);
    }
};

} // namespace tesk::platform
