#pragma once
// Reading the look of a run of text from AT-SPI text attributes, which are
// name → string pairs whose names differ between toolkits: GTK sends
// "family-name", "size" (points), "scale", "weight" and "fg-color" as
// 16-bit "R,G,B"; browsers send "font-family", "font-size" ("12pt"),
// "font-weight" and "color" as "rgb(R, G, B)".

#include "platform/Accessibility.h"
#include "platform/Colour.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::platform::linuxdesktop::AtspiStyle {

using Attributes = std::map<std::string, std::string, std::less<>>;

// The face name for a numeric weight: "Semibold" from 600, "Bold" from 700,
// "Heavy" from 800, "Black" from 900; empty below 600.
std::string weightWord(double weight);

// A colour attribute: "R,G,B" with 16-bit components or "rgb(R, G, B)" with
// 8-bit ones; absent when malformed.
std::optional<Colour> colour(std::string_view value);

// The font of the run; absent when the attributes name no family, size or
// weight. The name is the family followed by the weight word, if any.
std::optional<FontAttributes> font(const Attributes& attributes);

// The run's foreground colour, if it names one.
std::optional<Colour> foreground(const Attributes& attributes);

} // namespace tesk::platform::linuxdesktop::AtspiStyle
