#pragma once
// What the whole-program tests share: the program's report of drawn words
// (`--report-drawn`), plates checked against where an application drew its
// words, the session's accessibility switch, and pictures of the screen.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Xlib's display (its header defines plain macros such as None and Bool,
// so only the implementation includes it).
struct _XDisplay;

namespace tesk::test {

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline nlohmann::json readJson(const std::filesystem::path& file) {
    return nlohmann::json::parse(fileText(file), nullptr, false);
}

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
};

inline Box boxOf(const nlohmann::json& rect) {
    return {rect[0].get<double>(), rect[1].get<double>(), rect[2].get<double>(),
            rect[3].get<double>()};
}

// The drawn words of a report by their English (the first of each).
inline std::map<std::string, nlohmann::json> drawnWords(const nlohmann::json& report) {
    std::map<std::string, nlohmann::json> out;
    if (!report.is_object() || !report["words"].is_array()) return out;
    for (auto& w : report["words"])
        out.emplace(w["en"].get<std::string>(), w);
    return out;
}

// The largest distance between corresponding edges of two boxes.
inline double edgeDistance(const Box& a, const Box& b) {
    return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.x + a.w - b.x - b.w),
                     std::fabs(a.y + a.h - b.y - b.h)});
}

// The drawn word `en` whose plate lies within `within` pixels of `word` on
// every side; null when there is none.
inline nlohmann::json plateNear(const nlohmann::json& report, const std::string& en,
                                const Box& word, double within = 3) {
    if (!report.is_object() || !report["words"].is_array()) return nullptr;
    for (auto& w : report["words"])
        if (w["en"] == en && edgeDistance(boxOf(w["plate"]), word) <= within) return w;
    return nullptr;
}

// Switches the session's accessibility on or off, as a desktop's settings do.
inline bool gdbusA11y(bool on) {
    std::string command =
        std::string("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                    "--method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled ") +
        (on ? "'<true>'" : "'<false>'") + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A picture of the whole screen, 0xRRGGBB per pixel.
struct ScreenPicture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    // Empty when the screen cannot be read.
    static ScreenPicture take(_XDisplay* x);
    std::uint32_t at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    // Dark enough to be a glyph's ink on a light background.
    bool ink(int x, int y) const {
        std::uint32_t p = at(x, y);
        int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
        return x >= 0 && y >= 0 && x < width && y < height && r + g + b < 3 * 128;
    }
};

// The pid of the window in front, 0 when none is known.
long activePid(_XDisplay* x);

} // namespace tesk::test
