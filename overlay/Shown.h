#pragma once
// One drawn word: the word as last reported and the moment its fade-in
// starts (Overlay::Shown).

#include "screen/Found.h"

namespace tesk {

struct OverlayShown {
    Found found;
    // Media-clock seconds at which the fade-in starts; may lie slightly in
    // the future (a staggered word waits until then).
    double since = 0;

    bool operator==(const OverlayShown&) const = default;
};

} // namespace tesk
