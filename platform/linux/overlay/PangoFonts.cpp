/*
 * Resolves font names to installed Pango families and measures text with them. The constructor
 * takes a snapshot of the installed family names, and face looks names up in it, first through the
 * table of stands and then directly. Both exists and description build on face, the latter falling
 * back to the system family. Measuring lays the text out in one shared layout and keeps the result
 * under the string that key builds.
 */
#include "platform/linux/overlay/PangoFonts.h"

#include <pango/pangocairo.h>

#include <array>
#include <charconv>
#include <cstring>

namespace tesk::platform::linuxdesktop {

namespace {

struct Stand {
    std::string_view name;
    std::array<std::string_view, 2> families; // first installed wins
    int weight;
};

// The faces the overlay names, and what stands for them on this desktop.
constexpr Stand stands[] = {
    {"PingFangSC-Regular", {"Noto Sans CJK SC", "Noto Sans SC"}, PANGO_WEIGHT_NORMAL},
    {"PingFangSC-Semibold", {"Noto Sans CJK SC", "Noto Sans SC"}, PANGO_WEIGHT_SEMIBOLD},
    {"PingFangHK-Regular", {"Noto Sans CJK HK", "Noto Sans HK"}, PANGO_WEIGHT_NORMAL},
    {"PingFangHK-Semibold", {"Noto Sans CJK HK", "Noto Sans HK"}, PANGO_WEIGHT_SEMIBOLD},
    {"HiraginoSans-W3", {"Noto Sans CJK JP", "Noto Sans JP"}, PANGO_WEIGHT_NORMAL},
    {"HiraginoSans-W6", {"Noto Sans CJK JP", "Noto Sans JP"}, PANGO_WEIGHT_SEMIBOLD},
    {"AppleSDGothicNeo-Regular", {"Noto Sans CJK KR", "Noto Sans KR"}, PANGO_WEIGHT_NORMAL},
    {"AppleSDGothicNeo-Bold", {"Noto Sans CJK KR", "Noto Sans KR"}, PANGO_WEIGHT_BOLD},
    {"HelveticaNeue", {"Nimbus Sans", "Liberation Sans"}, PANGO_WEIGHT_NORMAL},
    {"HelveticaNeue-Medium", {"Nimbus Sans", "Liberation Sans"}, PANGO_WEIGHT_MEDIUM},
};

constexpr const char* systemFamily = "Sans";

} // namespace

PangoFonts::PangoFonts() {
    PangoFontMap* map = pango_cairo_font_map_get_default(); // owned by Pango
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    // Only the array is the caller's to free; the families belong to the map, and their names are
    // copied into the set.
    for (int i = 0; i < count; ++i)
        families_.insert(pango_font_family_get_name(families[i]));
    g_free(families);
    context_ = pango_font_map_create_context(map);
    layout_ = pango_layout_new(context_);
}

PangoFonts::~PangoFonts() {
    if (layout_) g_object_unref(layout_);
    if (context_) g_object_unref(context_);
}

// A name in the table is settled there: if neither of its families is installed the result is
// empty, without trying the name itself as a family. With only Liberation Sans installed,
// "HelveticaNeue-Medium" gives that family at weight 500.
PangoFonts::Face PangoFonts::face(std::string_view name) const {
    for (const auto& stand : stands) {
        if (stand.name != name) continue;
        for (auto family : stand.families)
            if (families_.contains(std::string(family))) return {std::string(family), stand.weight};
        return {};
    }
    if (families_.contains(std::string(name))) return {std::string(name), PANGO_WEIGHT_NORMAL};
    return {};
}

bool PangoFonts::exists(std::string_view name) const {
    return !name.empty() && !face(name).family.empty();
}

PangoFontDescription* PangoFonts::description(const Font& font) const {
    PangoFontDescription* d = pango_font_description_new();
    Face f = font.isSystem() ? Face{} : face(font.name);
    // An empty family means a system font or a name that face could not resolve. Only here does
    // font.weight count; a resolved face brings its own weight.
    if (f.family.empty()) {
        pango_font_description_set_family(d, systemFamily);
        pango_font_description_set_weight(
            d, font.weight == FontWeight::semibold ? PANGO_WEIGHT_SEMIBOLD : PANGO_WEIGHT_NORMAL);
    } else {
        pango_font_description_set_family(d, f.family.c_str());
        pango_font_description_set_weight(d, PangoWeight(f.weight));
    }
    // Sizes are in points of the screen, one point to a pixel here.
    const double size = font.size > 0 && font.size < 4096 ? font.size : 1;
    // Pango counts in 1/1024 of a unit, so size 13.5 becomes 13824. A size of zero or less, 4096
    // or more, or NaN was replaced by 1 above.
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    return d;
}

// The text comes last and so needs no end mark, while the weight letter closes the size. "Hi" in
// regular HelveticaNeue at 13.5 gives the name, the separator byte, then "13.5rHi".
std::string PangoFonts::key(std::string_view text, const Font& font) {
    std::string key;
    key.reserve(font.name.size() + text.size() + 32);
    key.append(font.name).push_back('\x1f');
    // The size exactly (shortest round-trip form), without a locale.
    char size[32];
    const auto written = std::to_chars(size, size + sizeof size, font.size);
    key.append(size, written.ec == std::errc{} ? written.ptr : size)
        .push_back(font.weight == FontWeight::semibold ? 'b' : 'r');
    key.append(text);
    return key;
}

// Although const, this changes the shared layout and the cache, so calls must not overlap on
// different threads.
Size PangoFonts::measure(std::string_view text, const Font& font) const {
    std::string k = key(text, font);
    if (auto it = measured_.find(k); it != measured_.end()) return it->second;
    // A full cache is emptied whole instead of dropping single entries, which bounds its memory at
    // the cost of measuring again.
    if (measured_.size() >= 16384) measured_.clear();
    PangoFontDescription* d = description(font);
    pango_layout_set_font_description(layout_, d);
    // The layout keeps its own copy of the description, so ours can be freed at once.
    pango_font_description_free(d);
    pango_layout_set_text(layout_, text.data(), int(text.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    // The logical box covers advance width and line height, not just the inked pixels, so even
    // empty text has a height. A width of 51200 Pango units comes out as 50.
    const Size size{double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
    measured_.emplace(std::move(k), size);
    return size;
}

} // namespace tesk::platform::linuxdesktop
