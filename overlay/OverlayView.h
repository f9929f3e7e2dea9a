#pragma once
// The drawing of one overlay window, covering one display: for each shown
// word a plate that hides the English word, the Chinese characters in a font
// and size fitted to it, optionally the romanisation above each character and
// tone colours, and a bar under new words. A pass produces a display list
// and records where each plate lies (`hits`) for the pointer logic.
//
// View coordinates are flipped: origin at the top-left of the display, y
// downward, in points.

#include "language/Entry.h"
#include "language/Lang.h"
#include "overlay/Shown.h"
#include "platform/Colour.h"
#include "platform/DisplayList.h"
#include "platform/Displays.h"
#include "platform/Fonts.h"
#include "platform/Geometry.h"
#include "platform/Loop.h"
#include "platform/OverlayWindows.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tesk {

class OverlayView {
public:
    using Colour = platform::Colour;
    using Rect = platform::Rect;
    using Point = platform::Point;
    // Per-word plate colour from the word's rectangle (screen coordinates).
    using Background = std::function<std::optional<Colour>(const Rect&)>;

    // What a view reads from the platform while drawing.
    struct Context {
        platform::Loop& loop;
        const platform::Displays& displays;
        const platform::Fonts& fonts;
    };

    static constexpr double fadeIn = 0.65;
    static constexpr double unknownSizeFactor = 0.78;
    static constexpr double romanCharacterFactor = 0.78;
    static constexpr double romanSizeFactor = 0.42;
    static constexpr double romanMinimumSize = 7;
    static constexpr double roomBefore = 0.25; // of a space's width
    static constexpr double roomAfter = 0.65;  // of a space's width
    static constexpr double smallestWordShrink = 0.55;
    static constexpr double smallestTextShrink = 0.75;
    static constexpr double plateMargin = 1;
    static constexpr double hitMargin = 2;
    static constexpr double barHeight = 2;
    // The least contrast (as the ratio of relative luminances, 1 to 21) that
    // the application's text colour must have against its plate to be used.
    static constexpr double leastTextContrast = 1.5;

    static const std::array<Colour, 7> toneLight;
    static const std::array<Colour, 7> toneDark;
    static const Colour barLight;
    static const Colour barDark;

    // The contrast ratio of two colours: (lighter + 0.05) / (darker + 0.05)
    // of their relative luminances, 1 for equal colours, 21 for black on
    // white.
    static double contrast(const Colour& a, const Colour& b);
    // The colour the characters are drawn in on `plate`: the application's
    // own text colour when it has one that stands out from the plate, else
    // the look's label colour, else black or white, whichever stands out
    // more.
    static Colour textColour(const std::optional<Colour>& own, const Colour& label,
                             const Colour& plate);

    // The named face for the characters of `lang` in the weight of the
    // application's text.
    static std::string_view fontName(const Lang& lang, bool bold);

    // `frame` is the view's frame in its window (origin (0, 0), the display's
    // size). `window` supplies the appearance and receives the display list;
    // without one the view draws in the light appearance and keeps its list.
    OverlayView(Rect frame, Context context, platform::OverlayWindows::Window* window = nullptr);
    ~OverlayView();
    OverlayView(const OverlayView&) = delete;
    OverlayView& operator=(const OverlayView&) = delete;

    // Fields the overlay sets.
    std::vector<OverlayShown> words;
    Lang lang = Lang::mandarin();
    bool showRoman = false;
    // This display's frame in window-system coordinates (origin at the
    // bottom-left of the primary display, y upward).
    Rect screenFrame;
    std::function<void(const Entry&)> onClick;
    bool toneColours = false;
    Background background;

    // The plates of the last pass, in view coordinates, in drawing order.
    const std::vector<std::pair<Rect, Entry>>& hits() const { return hits_; }
    Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }
    Rect frame() const { return frame_; }

    // One drawing pass: rebuilds `hits` and returns what to show.
    platform::DisplayList draw();
    // Asks for a pass on the next turn of the main loop; several requests
    // before it runs make one pass.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // Runs a pass now if one is wanted and gives the list to the window.
    void displayIfNeeded();
    // The last list drawn.
    const platform::DisplayList& displayed() const { return displayed_; }

    // The entry of the first plate that, grown by the hit margin, holds
    // `point` (view coordinates); nothing when none does.
    std::optional<Entry> word(Point point) const;
    // A left click at `inWindow` (window coordinates, origin at the
    // bottom-left, y upward).
    void mouseDown(Point inWindow);

private:
    Rect frame_;
    Context context_;
    platform::OverlayWindows::Window* window_;
    std::vector<std::pair<Rect, Entry>> hits_;
    platform::DisplayList displayed_;
    bool needsDisplay_ = false;
    // Syllables already made from entries, by language and the entry's
    // characters and romanisation: the same words are drawn up to 60 times
    // a second while they fade in.
    const std::optional<std::vector<Syllable>>& syllablesOf(const Entry& entry);
    std::unordered_map<std::string, std::optional<std::vector<Syllable>>> syllableCache_;
    // Lets a queued pass tell whether the view still exists.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace tesk
