/*
 * Checks how a view turns found words into a display list of plates, text and bars, and how it
 * maps points back to words. Most tests fill the view's word list, call draw() directly and read
 * the returned items. That same pass also fills the hit list, which word() and mouseDown()
 * consult, so a test must draw before it asks about a point. Expected positions follow from the
 * simulated fonts' fixed proportions, and time comes from the simulated loop, so no real screen or
 * clock is involved. The last two tests go through the loop instead, to cover queued passes.
 */
#include "overlay/OverlayView.h"

#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimFonts.h"
#include "platform/sim/SimLoop.h"
#include "platform/sim/SimOverlayWindows.h"
#include "tests/overlay/Words.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

using platform::Colour;
using platform::DisplayList;
using platform::Font;
using platform::FontWeight;
using platform::Point;
using platform::Rect;

// Picks one kind of item out of the list's variants and keeps the drawing order, so an index into
// the result tells which item of that kind was drawn first.
template <typename T> std::vector<T> itemsOf(const DisplayList& list) {
    std::vector<T> out;
    for (const auto& item : list.items)
        if (auto* p = std::get_if<T>(&item)) out.push_back(*p);
    return out;
}

// Compares with a small tolerance because the view computes these values in floating point: a
// plate width such as 26.6 need not come out bit for bit equal.
void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

// In the simulated fonts a wide character is one em wide, a space a quarter
// em and a line 1.2 em high: at size 16 the two characters of a word are 32
// points wide and a space is 4 points, so the room borrowed before a word is
// 1 point and after it 2.6 points.
class OverlayViewTest : public ::testing::Test {
protected:
    platform::sim::SimLoop loop;
    platform::sim::SimDisplays displays;
    platform::sim::SimFonts fonts{
        {"PingFangSC-Regular", "PingFangSC-Semibold", "PingFangHK-Regular", "PingFangHK-Semibold"}};
    platform::sim::SimOverlayWindows windows;
    std::unique_ptr<platform::OverlayWindows::Window> native =
        windows.create(displays.list().front(), {});
    // Declared last because it is given the simulators above and a raw pointer to the native
    // window: it is built after them and destroyed before them.
    OverlayView view{{0, 0, 1440, 900}, {loop, displays, fonts}, native.get()};

    // Word rectangles are in screen coordinates, and the view needs its display's frame to tell
    // which words are its own and where they lie inside it.
    void SetUp() override { view.screenFrame = displays.list().front().frame; }

    // A word of two characters at text size `size` (absent: unknown).
    static Found word(Rect rect, std::optional<Gaps> gaps = Gaps{true, true},
                      std::optional<double> size = 16) {
        Found f = test::found("computer", rect);
        // Syllables set here are drawn as they are. A word that leaves them unset has them worked
        // out from its entry, in the view's language.
        f.syllables = test::twoCharacters();
        f.gaps = gaps;
        f.style.size = size;
        return f;
    }
    // Draws words whose fade-in has ended.
    DisplayList drawSteady(std::vector<Found> found) {
        // Replaces the words of an earlier call, so one test can draw several times without old
        // words adding plates or hits.
        view.words.clear();
        // The second value is the media time at which the word's fade begins. One second ago is
        // past its end, so the items are drawn at full strength.
        for (auto& f : found)
            view.words.push_back({f, loop.mediaTime() - 1});
        // Draws at once, without the loop. The pass also renews the hit list, so some tests call
        // this only for that effect and drop the result.
        return view.draw();
    }
};

// The plate is the text plus one point on either side, and never narrower than the word plus the
// same. The text may be as wide as the word plus 2 points plus any room borrowed from the spaces;
// beyond that the characters shrink, down to a floor.
TEST_F(OverlayViewTest, PlateFitsShrinksAndShiftsAsTheRoomAroundTheWordAllows) {
    struct Case {
        const char* what;
        double width;
        std::optional<Gaps> gaps;
        double plateX, plateWidth, characterSize;
    };
    // For width 20 with a space after, the text may take 20 + 2 + 2.6 = 24.6 points, so two
    // characters get size 12.3 and the plate is 26.6 wide. For width 10 without spaces, 12 points
    // would mean size 6, so the floor of 0.55 * 16 = 8.8 holds and the plate is 17.6 + 2 = 19.6.
    // Absent gaps mark a sentence, which borrows no room and stops at 0.75 * 16 = 12.
    const Case cases[] = {
        {"narrower than the English", 80, Gaps{true, true}, 99, 82, 16},
        {"wider, space after only: grows right", 30, Gaps{false, true}, 99, 34, 16},
        {"wider, spaces both sides: centred", 30, Gaps{true, true}, 98, 34, 16},
        {"wider, centring limited by the room before", 29, Gaps{true, true}, 98, 34, 16},
        {"wider, no white space around", 30, Gaps{false, false}, 99, 34, 16},
        {"shrinks, then spills right", 20, Gaps{false, true}, 99, 26.6, 12.3},
        {"single word: no smaller than 0.55", 10, Gaps{false, false}, 99, 19.6, 8.8},
        {"sentence: shrinks a little", 29, std::nullopt, 99, 33, 15.5},
        {"sentence: no smaller than 0.75", 10, std::nullopt, 99, 26, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = drawSteady({word({100, 200, c.width, 20}, c.gaps)});
        auto plates = itemsOf<DisplayList::Plate>(list);
        ASSERT_EQ(plates.size(), 1u);
        // For width 29 with spaces on both sides, the plate needs 34 points where the word offers
        // 31. Centring would move it left by 1.5, but only 1 point may be borrowed before the
        // word, so it starts at 98 and the other 2 points go to the right.
        expectRect(plates[0].rect, {c.plateX, 200, c.plateWidth, 20});
        auto texts = itemsOf<DisplayList::Text>(list);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NEAR(texts[0].font.size, c.characterSize, 1e-9);
        EXPECT_EQ(texts[0].font.name, "PingFangSC-Regular");
        // The characters start one point inside the plate, side by side.
        EXPECT_NEAR(texts[0].origin.x, c.plateX + 1, 1e-9);
        EXPECT_NEAR(texts[1].origin.x, c.plateX + 1 + c.characterSize, 1e-9);
        // The hit list holds the bare plate rectangle; the margin around it is added only when a
        // point is looked up.
        ASSERT_EQ(view.hits().size(), 1u);
        expectRect(view.hits()[0].first, plates[0].rect);
    }
}

TEST_F(OverlayViewTest, CharactersSitMidPlateWithoutRomanisation) {
    auto texts = itemsOf<DisplayList::Text>(drawSteady({word({100, 200, 80, 20})}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "电");
    EXPECT_EQ(texts[1].text, "脑");
    EXPECT_NEAR(texts[0].origin.x, 100, 1e-9);
    // The line is centred on the middle of the word: the rectangle runs from 200 to 220, its
    // middle is 210, and half of the 19.2 point line puts the top at 200.4.
    EXPECT_NEAR(texts[0].origin.y, 210 - 1.2 * 16 / 2, 1e-9);
}

TEST_F(OverlayViewTest, RomanisationStandsAboveEachCharacterInItsColumn) {
    view.showRoman = true;
    auto list = drawSteady({word({100, 300, 100, 24}, Gaps{true, true}, 20)});
    auto texts = itemsOf<DisplayList::Text>(list);
    ASSERT_EQ(texts.size(), 4u);
    // Characters at 0.78 of the text size, romanisation at 0.42 of it.
    const Font characters{"PingFangSC-Regular", 15.6};
    // An empty name stands for the system font, which the romanisation uses whatever face the
    // characters have.
    const Font roman{"", 8.4, FontWeight::regular};
    // Column 0 is as wide as "diàn" (16.8), column 1 as its character (15.6).
    const double romanTop = 300 - 0.15 * 1.2 * 8.4;
    // The line's bottom is pushed 0.12 of its height below the word's bottom edge at 324, which
    // gives a top of about 307.53. The romanisation likewise rises 0.15 of its line above the top
    // edge, to about 298.49, which leaves room for both rows.
    const double characterTop = 324 - 1.2 * 15.6 + 0.12 * 1.2 * 15.6;
    struct Expected {
        const char* text;
        Font font;
        double x, y;
    };
    // Items come column by column, romanisation first. The narrower of the two is centred in its
    // column: the first character sits at 100 + (16.8 - 15.6) / 2 = 100.6. The second column
    // starts at 116.8, and "nǎo", 12.6 wide, sits at 116.8 + (15.6 - 12.6) / 2 = 118.3.
    const Expected expected[] = {{"diàn", roman, 100, romanTop},
                                 {"电", characters, 100.6, characterTop},
                                 {"nǎo", roman, 118.3, romanTop},
                                 {"脑", characters, 116.8, characterTop}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(texts[i].text, expected[i].text);
        EXPECT_EQ(texts[i].font.name, expected[i].font.name);
        EXPECT_NEAR(texts[i].font.size, expected[i].font.size, 1e-9);
        EXPECT_NEAR(texts[i].origin.x, expected[i].x, 1e-9);
        EXPECT_NEAR(texts[i].origin.y, expected[i].y, 1e-9);
    }
    // The raised romanisation does not enlarge the plate, which keeps the word's top and height.
    expectRect(itemsOf<DisplayList::Plate>(list)[0].rect, {99, 300, 102, 24});
}

TEST_F(OverlayViewTest, FontsFollowTheTextSizeAndWeightAndFallBackToTheSystemFont) {
    struct Case {
        const char* what;
        bool roman, bold, installed;
        std::optional<double> size;
        Font characters;
        double romanSize;
    };
    // Unknown size: 0.78 of the word's height (20), so 15.6.
    const Case cases[] = {
        {"unknown size", false, false, true, std::nullopt, {"PingFangSC-Regular", 15.6}, 0},
        {"unknown size with romanisation",
         true,
         false,
         true,
         std::nullopt,
         {"PingFangSC-Regular", 0.78 * 15.6},
         7},
        {"bold", false, true, true, 16, {"PingFangSC-Semibold", 16}, 0},
        {"a size that is no number counts as unknown",
         false,
         false,
         true,
         -3,
         {"PingFangSC-Regular", 15.6},
         0},
        {"face missing: system font, not reduced",
         true,
         true,
         false,
         30,
         {"", 30, FontWeight::semibold},
         12.6},
        {"face missing, regular weight", false, false, false, 16, {"", 16, FontWeight::regular}, 0},
    };
    // The romanisation is 0.42 of the text size but at least 7: 0.42 * 15.6 would be 6.55, so 7 is
    // expected, while 0.42 * 30 gives 12.6. The characters drop to 0.78 only when the named face
    // is installed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::sim::SimFonts someFonts;
        if (c.installed) {
            someFonts.install("PingFangSC-Regular");
            someFonts.install("PingFangSC-Semibold");
        }
        // Needs a view of its own because the fixture's view is bound to fonts that have the faces
        // installed. It has no native window, which draw() does not require.
        OverlayView v{{0, 0, 1440, 900}, {loop, displays, someFonts}};
        v.screenFrame = displays.list().front().frame;
        v.showRoman = c.roman;
        // The word is 200 points wide, so even two characters at size 30 fit and no shrinking
        // disturbs the sizes under test.
        Found f = word({100, 200, 200, 20}, Gaps{true, true}, c.size);
        f.style.bold = c.bold;
        v.words = {{f, loop.mediaTime() - 1}};
        auto texts = itemsOf<DisplayList::Text>(v.draw());
        ASSERT_EQ(texts.size(), c.roman ? 4u : 2u);
        // With romanisation on, the first text item is the romanisation and the first character
        // comes second.
        const auto& character = texts[c.roman ? 1 : 0];
        EXPECT_EQ(character.font.name, c.characters.name);
        EXPECT_EQ(character.font.weight, c.characters.weight);
        EXPECT_NEAR(character.font.size, c.characters.size, 1e-9);
        if (c.roman) {
            EXPECT_TRUE(texts[0].font.isSystem());
            EXPECT_EQ(texts[0].font.weight, FontWeight::regular);
            EXPECT_NEAR(texts[0].font.size, c.romanSize, 1e-9);
        }
    }
}

TEST_F(OverlayViewTest, SyllablesFollowTheLanguageOfEachPass) {
    view.showRoman = true;
    // Built without preset syllables, unlike word(), so that the view has to derive them from the
    // entry. The same word is drawn in both languages, which shows that a pass does not reuse the
    // syllables of an earlier one.
    Found f = test::found("computer", {100, 200, 200, 20});
    f.style.bold = true;
    auto texts = itemsOf<DisplayList::Text>(drawSteady({f}));
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "diàn");
    EXPECT_EQ(texts[1].font.name, "PingFangSC-Semibold");

    // Switching the language changes both the romanisation and the regional face. The characters
    // stay the same here because the test entry uses one spelling for both languages.
    view.lang = Lang::cantonese();
    texts = itemsOf<DisplayList::Text>(drawSteady({f}));
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "din6");
    EXPECT_EQ(texts[1].text, "电");
    EXPECT_EQ(texts[1].font.name, "PingFangHK-Semibold");
}

TEST_F(OverlayViewTest, WordsWithoutSyllablesAreNeitherDrawnNorHit) {
    Found good = test::found("computer", {100, 200, 80, 20});
    // Two characters against a single syllable here, and two characters against three syllables in
    // the next word. Neither can be paired up, so the whole word is left out rather than drawn in
    // part.
    Found bad = test::found(test::entry("mother", "妈妈", "ma5"), {100, 300, 80, 20});
    Found mismatched = test::found(test::entry("city", "西安", "xī'ān shì"), {100, 400, 80, 20});
    auto list = drawSteady({good, bad, mismatched});
    EXPECT_EQ(itemsOf<DisplayList::Plate>(list).size(), 1u);
    ASSERT_EQ(view.hits().size(), 1u);
    EXPECT_EQ(view.hits()[0].second.en, "computer");
    auto texts = itemsOf<DisplayList::Text>(list);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "电");
}

TEST_F(OverlayViewTest, ToneColoursFollowTheAppearanceAndClampTheToneNumber) {
    Found f = word({100, 200, 200, 20});
    // Tone numbers index the palette, whose last entry used is 6: -1 is clamped to 0, 2 is taken
    // as it is and 9 is clamped to 6.
    f.syllables = {{"一", "a", -1}, {"二", "b", 2}, {"三", "c", 9}};
    f.style.color = Colour{0.8, 0.1, 0.1, 1}; // stands out on white and on black
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The background is black in both rounds, so the palette can only be following the dark
        // flag, not the brightness of the plate.
        windows.setAppearance({dark, Colour{0, 0, 0, 1}, Colour{1, 1, 1, 1}});
        const auto& palette = dark ? OverlayView::toneDark : OverlayView::toneLight;
        view.toneColours = true;
        auto texts = itemsOf<DisplayList::Text>(drawSteady({f}));
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0].colour, palette[0]);
        EXPECT_EQ(texts[1].colour, palette[2]);
        EXPECT_EQ(texts[2].colour, palette[6]);
        view.toneColours = false;
        texts = itemsOf<DisplayList::Text>(drawSteady({f}));
        EXPECT_EQ(texts[0].colour, (Colour{0.8, 0.1, 0.1, 1}));
    }
    // Without a colour of its own the text takes the label colour.
    f.style.color.reset();
    windows.setAppearance({false, Colour{1, 1, 1, 1}, Colour{0.2, 0.2, 0.2, 1}});
    auto texts = itemsOf<DisplayList::Text>(drawSteady({f}));
    EXPECT_EQ(texts[0].colour, (Colour{0.2, 0.2, 0.2, 1}));
}

// The application's text colour gives way where it would hardly show on its
// plate: dark text of a light application under a dark look's plate takes
// the look's label colour; on a matched plate of the application's own
// colour it stays; where the label would not show either, black or white.
TEST_F(OverlayViewTest, TextThatWouldNotShowOnItsPlateTakesAColourThatDoes) {
    // This plate and the application's text differ by a contrast ratio of only about 1.03, while
    // the same text on white reaches about 12.6. That is why it is replaced in the first case and
    // kept in the second.
    const Colour darkPlate = Colour::fromBytes(0x35, 0x35, 0x35), lightLabel{0.93, 0.93, 0.93, 1};
    const Colour appText = Colour::fromBytes(0x2E, 0x34, 0x36), appBackground{1, 1, 1, 1};
    Found f = word({100, 200, 80, 20});
    f.style.color = appText;
    windows.setAppearance({true, darkPlate, lightLabel});
    auto list = drawSteady({f});
    EXPECT_EQ(itemsOf<DisplayList::Plate>(list)[0].colour, darkPlate);
    EXPECT_EQ(itemsOf<DisplayList::Text>(list)[0].colour, lightLabel);

    view.background = [&](const Rect&) { return std::optional<Colour>(appBackground); };
    EXPECT_EQ(itemsOf<DisplayList::Text>(drawSteady({f}))[0].colour, appText);

    // A plate sampled as dark as the text, and a label that is dark too.
    windows.setAppearance({false, appBackground, appText});
    view.background = [&](const Rect&) { return std::optional<Colour>(darkPlate); };
    // White has a contrast of about 12.3 on this plate and black only about 1.7, so white is
    // chosen.
    EXPECT_EQ(itemsOf<DisplayList::Text>(drawSteady({f}))[0].colour, (Colour{1, 1, 1, 1}));

    struct Case {
        Colour a, b;
        double ratio;
    };
    // The ratio is (lighter luminance + 0.05) / (darker + 0.05), from 1 for equal colours to 21
    // for black and white. Pure red has luminance 0.2126, so against white it gives 1.05 / 0.2626
    // = 3.998.
    for (auto c : {Case{{0, 0, 0, 1}, {1, 1, 1, 1}, 21}, Case{{1, 1, 1, 1}, {1, 1, 1, 1}, 1},
                   Case{{1, 0, 0, 1}, {1, 1, 1, 1}, 3.998}})
        EXPECT_NEAR(OverlayView::contrast(c.a, c.b), c.ratio, 0.01);
}

TEST_F(OverlayViewTest, NewWordBarIsRedInLightAndOrangeInDark) {
    Found f = word({100, 200, 80, 20});
    f.isNew = true;
    for (bool dark : {false, true}) {
        windows.setAppearance({dark, Colour{1, 1, 1, 1}, Colour{0, 0, 0, 1}});
        auto bars = itemsOf<DisplayList::Bar>(drawSteady({f}));
        ASSERT_EQ(bars.size(), 1u);
        // The bar covers the bottom 2 points of the word, 200 + 20 - 2 = 218, and is as wide as
        // the word itself, not as the plate, which reaches one point further on both sides.
        expectRect(bars[0].rect, {100, 218, 80, 2});
        EXPECT_EQ(bars[0].radius, 1);
        EXPECT_EQ(bars[0].colour,
                  dark ? Colour::fromBytes(242, 176, 76) : Colour::fromBytes(200, 64, 43));
    }
    EXPECT_TRUE(itemsOf<DisplayList::Bar>(drawSteady({word({100, 200, 80, 20})})).empty());
}

TEST_F(OverlayViewTest, PlateColourComesFromTheScreenOrTheWindowBackground) {
    Found sampled = word({100, 200, 80, 20});
    Found unsampled = word({100, 300, 80, 20});
    const Colour grey{0.5, 0.5, 0.5, 1};
    std::vector<Rect> asked;
    // Answers for the first word only, so a single pass shows both the sampled colour and the
    // fallback to the window background. The recorded rectangles also show that the sampler is
    // asked once per word, in order.
    view.background = [&](const Rect& r) -> std::optional<Colour> {
        asked.push_back(r);
        if (r.y == 200) return grey;
        return std::nullopt;
    };
    windows.setAppearance({true, Colour{0.1, 0.1, 0.1, 1}, Colour{1, 1, 1, 1}});
    auto plates = itemsOf<DisplayList::Plate>(drawSteady({sampled, unsampled}));
    ASSERT_EQ(plates.size(), 2u);
    EXPECT_EQ(plates[0].colour, grey);
    EXPECT_EQ(plates[1].colour, (Colour{0.1, 0.1, 0.1, 1}));
    // The sampler gets the word's own screen rectangle.
    EXPECT_EQ(asked, (std::vector<Rect>{sampled.rect, unsampled.rect}));

    // A window background without an sRGB form gives white.
    view.background = nullptr;
    windows.setAppearance({false, std::nullopt, Colour{0, 0, 0, 1}});
    plates = itemsOf<DisplayList::Plate>(drawSteady({sampled}));
    EXPECT_EQ(plates[0].colour, (Colour{1, 1, 1, 1}));
}

TEST_F(OverlayViewTest, OpacityFollowsTheFadeAndWaitingWordsAreSkipped) {
    Found fading = word({100, 200, 80, 20});
    Found waiting = word({100, 300, 80, 20});
    waiting.key = "waiting";
    fading.isNew = true;
    // The first word is 0.325 seconds into its fade, where the opacity is one half. The second
    // starts 0.1 seconds from now, so it must yield no items and no hit.
    view.words = {{fading, loop.mediaTime() - 0.325}, {waiting, loop.mediaTime() + 0.1}};
    auto list = view.draw();
    ASSERT_EQ(list.items.size(), 4u); // plate, bar and two characters of one word
    // The plate, the bar and the characters fade together, so the same opacity is expected
    // whatever kind the item is.
    for (const auto& item : list.items)
        std::visit([](const auto& i) { EXPECT_NEAR(i.opacity, 0.5, 1e-9); }, item);
    ASSERT_EQ(view.hits().size(), 1u);
    EXPECT_FALSE(view.word({120, 310}).has_value());
}

TEST_F(OverlayViewTest, EachDisplayDrawsOnlyItsOwnWordsAtTheRightPlace) {
    displays.set(platform::sim::SimDisplays::twoDisplays());
    const auto second = displays.list()[1];
    OverlayView other{{0, 0, second.frame.width, second.frame.height}, {loop, displays, fonts}};
    other.screenFrame = second.frame;
    view.screenFrame = displays.list()[0].frame;

    Found onFirst = word({100, 200, 80, 20});
    // The second display's top edge lies 150 points above the first's.
    Found onSecond = word({1500, -100, 80, 20});
    onSecond.key = "second";
    const double since = loop.mediaTime() - 1;
    // Both views get the full list, as the choice of words by display is the view's own task.
    view.words = other.words = {{onFirst, since}, {onSecond, since}};

    auto first = itemsOf<DisplayList::Plate>(view.draw());
    ASSERT_EQ(first.size(), 1u);
    expectRect(first[0].rect, {99, 200, 82, 20});
    auto plates = itemsOf<DisplayList::Plate>(other.draw());
    ASSERT_EQ(plates.size(), 1u);
    // The second display's origin is (1440, -150), so the word at (1500, -100) lies at (60, 50)
    // inside that view, and its plate begins one point further left.
    expectRect(plates[0].rect, {59, 50, 82, 20});
}

TEST_F(OverlayViewTest, HitAreaReachesTwoPointsAroundThePlate) {
    drawSteady({word({100, 200, 80, 20})}); // plate (99, 200, 82, 20)
    struct Case {
        Point p;
        bool hit;
    };
    // The plate spans 99 to 181 across and 200 to 220 down. With the margin that makes 97 to 183
    // and 198 to 222, and points exactly on those limits still count as hits.
    const Case cases[] = {{{97, 210}, true},     {{96.9, 210}, false}, {{183, 210}, true},
                          {{183.1, 210}, false}, {{140, 198}, true},   {{140, 197}, false},
                          {{140, 222}, true},    {{140, 223}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        EXPECT_EQ(view.word(c.p).has_value(), c.hit);
    }
}

TEST_F(OverlayViewTest, OverlappingPlatesHitTheFirstDrawn) {
    Found a = word({100, 200, 80, 20});
    Found b = test::found("mouse", {150, 200, 80, 20});
    b.syllables = test::twoCharacters();
    drawSteady({a, b});
    ASSERT_EQ(view.hits().size(), 2u);
    // The plates span 99 to 181 and 149 to 231, so x = 160 lies on both and the earlier word wins.
    // At 220 the first plate is out of reach even with its margin.
    EXPECT_EQ(view.word({160, 210})->en, "computer");
    EXPECT_EQ(view.word({220, 210})->en, "mouse");
}

TEST_F(OverlayViewTest, ClickOnAWordCallsOnClickWithItsEntry) {
    std::vector<std::string> clicked;
    view.onClick = [&](const Entry& e) { clicked.push_back(e.en); };
    drawSteady({word({100, 200, 80, 20})});
    view.mouseDown({120, 900 - 210}); // window coordinates: y upward
    // This point turns into y = 400 in the view, well below the word, so it must not call the
    // handler.
    view.mouseDown({120, 900 - 400});
    EXPECT_EQ(clicked, (std::vector<std::string>{"computer"}));
}

TEST_F(OverlayViewTest, PassesAreDeferredToTheLoopAndCoalesced) {
    view.words = {{word({100, 200, 80, 20}), loop.mediaTime() - 1}};
    view.setNeedsDisplay();
    view.setNeedsDisplay();
    // Nothing may be shown before the loop runs. The two requests then share one pass, so the
    // window gets a single new list.
    EXPECT_EQ(windows.window(0).shows, 0u);
    loop.runUntilIdle();
    EXPECT_EQ(windows.window(0).shows, 1u);
    EXPECT_EQ(itemsOf<DisplayList::Plate>(windows.window(0).list).size(), 1u);
}

TEST_F(OverlayViewTest, AQueuedPassOutlivedByItsViewDoesNothing) {
    // Shares the fixture's native window, whose own view requests nothing here, so any show
    // counted below could only come from this view's queued pass.
    auto v = std::make_unique<OverlayView>(
        Rect{0, 0, 1440, 900}, OverlayView::Context{loop, displays, fonts}, native.get());
    v->setNeedsDisplay();
    // The view goes away while its pass is still queued. Running the loop must then neither reach
    // the destroyed view nor show anything in the window, which outlives it.
    v.reset();
    loop.runUntilIdle();
    EXPECT_EQ(windows.window(0).shows, 0u);
}

} // namespace
} // namespace tesk
