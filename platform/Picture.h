#pragma once
// A picture of the screen held in memory: 8-bit RGBA pixels, rows from the
// top. Pictures are never stored or sent anywhere.

#include "platform/Colour.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tesk::platform {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width × height × 4 bytes, alpha straight

    Picture() = default;
    Picture(int w, int h, Colour fill = {})
        : width(w > 0 ? w : 0), height(h > 0 ? h : 0),
          rgba(std::size_t(width) * std::size_t(height) * 4) {
        const std::uint8_t bytes[4] = {byte(fill.red), byte(fill.green), byte(fill.blue),
                                       byte(fill.alpha)};
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            std::copy(bytes, bytes + 4, &rgba[i]);
    }

    bool contains(long long column, long long row) const {
        return column >= 0 && row >= 0 && column < width && row < height;
    }
    // The red, green and blue bytes of one pixel; absent outside the picture.
    struct Rgb {
        std::uint8_t red = 0, green = 0, blue = 0;
        bool operator==(const Rgb&) const = default;
    };
    std::optional<Rgb> pixel(long long column, long long row) const {
        if (!contains(column, row)) return std::nullopt;
        std::size_t i = (std::size_t(row) * std::size_t(width) + std::size_t(column)) * 4;
        return Rgb{rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    void setPixel(long long column, long long row, Colour c) {
        if (!contains(column, row)) return;
        std::size_t i = (std::size_t(row) * std::size_t(width) + std::size_t(column)) * 4;
        rgba[i] = byte(c.red);
        rgba[i + 1] = byte(c.green);
        rgba[i + 2] = byte(c.blue);
        rgba[i + 3] = byte(c.alpha);
    }

private:
    static std::uint8_t byte(double v) {
        v = v < 0 ? 0 : (v > 1 ? 1 : v);
        return std::uint8_t(v * 255 + 0.5);
    }
};

} // namespace tesk::platform
