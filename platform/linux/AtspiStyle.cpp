/*
 * Reads font and colour out of the text attributes that toolkits report as strings. font() and
 * foreground() look up an attribute under either of two names and pass its text to the small
 * parsers above them. A value that cannot be parsed comes out as absent, never as a guessed
 * default.
 */
#include "platform/linux/AtspiStyle.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace tesk::platform::linuxdesktop::AtspiStyle {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A number at the start of `s` (after blanks); `rest` receives what follows.
std::optional<double> leadingNumber(std::string_view s, std::string_view* rest = nullptr) {
    s = trimmed(s);
    double v = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan", which would spoil later arithmetic.
    if (error != std::errc{} || !std::isfinite(v)) return std::nullopt;
    if (rest) *rest = trimmed(std::string_view(end, std::size_t(s.data() + s.size() - end)));
    return v;
}

// The whole string must be a number, not necessarily an integer: "1.5" passes, "12px" does not.
std::optional<double> wholeNumber(std::string_view s) {
    std::string_view rest;
    auto v = leadingNumber(s, &rest);
    if (!v || !rest.empty()) return std::nullopt;
    return v;
}

// When both names are present, the first one wins.
const std::string* find(const Attributes& attributes, std::string_view a, std::string_view b) {
    if (auto it = attributes.find(a); it != attributes.end()) return &it->second;
    if (auto it = attributes.find(b); it != attributes.end()) return &it->second;
    return nullptr;
}

// Points from "13", "13pt" or "16px" (CSS pixels are 0.75 points).
std::optional<double> points(std::string_view value) {
    std::string_view unit;
    auto v = leadingNumber(value, &unit);
    // Zero and negative sizes are refused; "16px" goes on to give 12 points.
    if (!v || !(*v > 0)) return std::nullopt;
    if (unit.empty() || unit == "pt") return v;
    if (unit == "px") return *v * 0.75;
    return std::nullopt;
}

std::optional<double> weight(std::string_view value) {
    if (auto v = wholeNumber(value)) return v;
    value = trimmed(value);
    if (value == "bold") return 700.0;
    if (value == "normal") return 400.0;
    return std::nullopt;
}

} // namespace

// Each word covers the range up to the next threshold, so 650 gives "Semibold"; below 600 the
// result is empty and font() adds nothing to the name.
std::string weightWord(double w) {
    if (w >= 900) return "Black";
    if (w >= 800) return "Heavy";
    if (w >= 700) return "Bold";
    if (w >= 600) return "Semibold";
    return {};
}

std::optional<Colour> colour(std::string_view value) {
    value = trimmed(value);
    // A bare triple counts up to 65535 per channel, the CSS forms up to 255; either way the result
    // runs from 0 to 1.
    double scale = 65535;
    if (value.starts_with("rgb(") && value.ends_with(")")) {
        value = value.substr(4, value.size() - 5);
        scale = 255;
    } else if (value.starts_with("rgba(") && value.ends_with(")")) {
        value = value.substr(5, value.size() - 6);
        scale = 255;
    }
    std::vector<double> parts;
    while (true) {
        auto comma = value.find(',');
        // Without a further comma this takes all that is left. An empty part is no number, so
        // "1,2," is refused.
        auto v = wholeNumber(value.substr(0, comma));
        if (!v) return std::nullopt;
        parts.push_back(*v);
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    // A fourth part is accepted only in the CSS forms.
    if (parts.size() != 3 && !(parts.size() == 4 && scale == 255)) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if (parts[i] < 0 || parts[i] > scale) return std::nullopt;
    Colour c{parts[0] / scale, parts[1] / scale, parts[2] / scale, 1.0};
    if (parts.size() == 4) {
        // Alpha already runs from 0 to 1 and is not divided by the scale.
        if (parts[3] < 0 || parts[3] > 1) return std::nullopt;
        c.alpha = parts[3];
    }
    return c;
}

std::optional<FontAttributes> font(const Attributes& attributes) {
    const std::string* family = find(attributes, "family-name", "font-family");
    const std::string* size = find(attributes, "size", "font-size");
    const std::string* heavy = find(attributes, "weight", "font-weight");
    // Absent only when none of the three is given; one that is given but unreadable leaves just
    // its own field unset.
    if (!family && !size && !heavy) return std::nullopt;
    FontAttributes f;
    if (size) {
        f.size = points(*size);
        auto scale = attributes.find("scale");
        if (f.size && scale != attributes.end()) {
            // A size of "10" with a scale of "1.2" gives 12; an unreadable or non-positive scale
            // leaves the size as it is.
            if (auto s = wholeNumber(scale->second); s && *s > 0) *f.size *= *s;
        }
    }
    std::string name = family ? std::string(trimmed(*family)) : std::string();
    if (heavy) {
        if (auto w = weight(*heavy)) {
            std::string word = weightWord(*w);
            // "Sans" with weight 700 becomes "Sans Bold"; without a family the word stands alone.
            if (!word.empty()) name += name.empty() ? word : " " + word;
        }
    }
    if (!name.empty()) {
        f.name = name;
        f.visibleName = name;
    }
    return f;
}

std::optional<Colour> foreground(const Attributes& attributes) {
    const std::string* value = find(attributes, "fg-color", "color");
    if (!value) return std::nullopt;
    return colour(*value);
}

} // namespace tesk::platform::linuxdesktop::AtspiStyle
