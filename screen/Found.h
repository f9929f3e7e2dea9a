#pragma once
// The records the screen readers hand to the tick and the overlay: one
// glossary word on screen (Found) and the look of its text (TextStyle).
// Plain values, copied freely.

#include "language/Entry.h"
#include "platform/Colour.h"
#include "platform/Geometry.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

// How the text of a word looks on screen.
struct TextStyle {
    // The font size in the screen's units (those of a word's rectangle), the
    // height the application draws its letters at; absent when unknown.
    std::optional<double> size;
    bool bold = false;                     // a heavy face
    std::optional<platform::Colour> color; // foreground; absent when unknown

    bool operator==(const TextStyle&) const = default;
};

// Whether a word boundary (text edge or white space) lies directly before and
// after a match.
struct Gaps {
    bool before = false;
    bool after = false;

    bool operator==(const Gaps&) const = default;
};

// One glossary word found on screen. `rect`, `entry` and `key` describe the
// occurrence and are not changed once built; the tick fills `isNew` and
// `syllables`.
struct Found {
    // The word's bounds in screen coordinates: points, origin at the top-left
    // of the primary display, y downward.
    platform::Rect rect;
    // The entry whose sense was chosen for this occurrence.
    Entry entry;
    // Identity of this occurrence: en "@" x "," y (see keyFor).
    std::string key;
    TextStyle style;
    // One of the learner's fresh words (the overlay marks it with a bar).
    bool isNew = false;
    // When present, drawn instead of the entry's own syllables.
    std::optional<std::vector<Syllable>> syllables;
    // The sentence around the word, only where the glossary may ask.
    std::optional<std::u16string> context;
    // Word boundaries around a single-word match.
    std::optional<Gaps> gaps;
    // False when the glossary counts this match as unreadable.
    bool readable = true;

    bool operator==(const Found&) const = default;

    // The key of an occurrence of `en` whose rectangle has this origin: each
    // coordinate truncated toward zero to a 64-bit integer. Callers pass only
    // usable rectangles (platform::Rect::isUsable).
    static std::string keyFor(const std::string& en, const platform::Rect& rect) {
        // "@" x and "," y, each formatted after its separator: a 64-bit
        // integer needs at most 20 characters.
        char x[24] = {'@'}, y[24] = {','};
        char* xEnd = std::to_chars(x + 1, x + sizeof x, std::int64_t(std::trunc(rect.x))).ptr;
        char* yEnd = std::to_chars(y + 1, y + sizeof y, std::int64_t(std::trunc(rect.y))).ptr;
        const auto xSize = std::size_t(xEnd - x), ySize = std::size_t(yEnd - y);
        // Made at its final size and filled once.
        std::string key(en.size() + xSize + ySize, '\0');
        char* out = key.data();
        std::memcpy(out, en.data(), en.size());
        std::memcpy(out + en.size(), x, xSize);
        std::memcpy(out + en.size() + xSize, y, ySize);
        return key;
    }
};

} // namespace tesk
