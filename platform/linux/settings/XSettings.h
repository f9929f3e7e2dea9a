#pragma once
// The desktop's settings as X clients see them: the XSETTINGS blob that the
// settings manager keeps on its selection window ("Xft/DPI", "Net/ThemeName",
// ...) and the resource database on the root window ("Xft.dpi: 96"). Only
// parsing lives here; reading the properties is the caller's.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tesk::platform::linuxdesktop::XSettings {

// A setting's value: an integer or a text (colours are left out).
using Value = std::variant<std::int32_t, std::string>;
using Settings = std::map<std::string, Value, std::less<>>;

// The settings of an _XSETTINGS_SETTINGS property; empty when the blob is
// malformed (a truncated blob gives nothing rather than part of it).
Settings parse(std::string_view blob);

// One entry of a resource database text ("name:\tvalue" lines); absent when
// it is not there.
std::optional<std::string> resource(std::string_view database, std::string_view name);

// The resolution toolkits draw text at: XSETTINGS "Xft/DPI" (in 1024ths),
// else the "Xft.dpi" resource, else 96, the toolkits' own default. Values
// outside 24…960 are ignored as unusable.
double dotsPerInch(const Settings& settings, std::string_view resources);

// Whether the desktop asks for a dark look: a theme name ending in "-dark"
// (any case, as "Adwaita-dark") or the GTK "prefer dark" switch.
bool prefersDark(const Settings& settings);

} // namespace tesk::platform::linuxdesktop::XSettings
