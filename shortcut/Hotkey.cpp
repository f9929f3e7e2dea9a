/*
 * Keeps at most one hot key registered with the platform and forwards its presses to `onPress`;
 * the old registration goes before the new one is tried, so a refused combination leaves none.
 */
#include "shortcut/Hotkey.h"

namespace tesk {

Hotkey::Hotkey(platform::Hotkeys& hotkeys) : hotkeys_(hotkeys) {
    // The handler ignores which hot key fired: only one is ever registered.
    std::weak_ptr<int> alive = alive_;
    handler_ = hotkeys_.installHandler([this, alive] {
        if (alive.expired()) return;
        // Called through a copy, so a callback may replace `onPress` while it runs.
        if (auto action = onPress) action();
    });
}

Hotkey::~Hotkey() {
    alive_.reset();
    if (ref_) hotkeys_.unregisterHotkey(*ref_);
    if (handler_) hotkeys_.removeHandler(*handler_);
}

bool Hotkey::registerShortcut(std::optional<Shortcut> shortcut) {
    if (ref_) hotkeys_.unregisterHotkey(*ref_);
    ref_.reset();
    current_.reset();
    if (!shortcut) return true;
    auto ref = hotkeys_.registerHotkey(shortcut->key, shortcut->mods, signature, id);
    if (!ref) return false;
    ref_ = ref;
    current_ = shortcut;
    return true;
}

} // namespace tesk
