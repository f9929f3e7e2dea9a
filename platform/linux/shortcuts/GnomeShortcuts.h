#pragma once
// The desktop's own shortcuts on GNOME: the key bindings of the window
// manager, the shell and the media keys (including the user's custom ones),
// read through GSettings each time they are asked for. Where a schema is not
// installed it is skipped; without any, the list is empty.

#include "platform/SystemShortcuts.h"

namespace tesk::platform::linuxdesktop {

class GnomeShortcuts final : public SystemShortcuts {
public:
    std::optional<nlohmann::json> symbolicHotKeys() const override { return std::nullopt; }
    std::vector<std::string> accelerators() const override;
};

} // namespace tesk::platform::linuxdesktop
