/*
 * Runs the overlay against simulated displays, windows, pointer, fonts and event loop, so that
 * time passes only as a test advances the loop. A test passes found words to the overlay, reads
 * each word's fade start from its shown records, then runs the loop and inspects what each window
 * was given to draw. Records change as soon as show or clear returns, but drawing waits for the
 * loop, so checks on drawn plates or hit areas must let it run first. The mouse tests move the
 * simulated pointer and check which window accepts a click and which word receives it.
 */
#include "overlay/Overlay.h"

#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimFonts.h"
#include "platform/sim/SimLoop.h"
#include "platform/sim/SimOverlayWindows.h"
#include "platform/sim/SimPointer.h"
#include "tests/overlay/Words.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tesk {
namespace {

using platform::DisplayList;
using platform::Rect;
using platform::sim::SimDisplays;

// Adds one for each plate and zero for other items. A word still waiting for its fade has no
// plate, so this counts the words actually drawn.
std::size_t platesIn(const DisplayList& list) {
    std::size_t n = 0;
    for (const auto& item : list.items)
        n += std::holds_alternative<DisplayList::Plate>(item);
    return n;
}

// The overlay is declared last because its initialiser uses the simulators above it; it is thus
// built after them and destroyed before them.
class OverlayTest : public ::testing::Test {
protected:
    platform::sim::SimLoop loop;
    SimDisplays displays;
    platform::sim::SimOverlayWindows windows;
    platform::sim::SimPointer pointer;
    platform::sim::SimFonts fonts{{"PingFangSC-Regular", "PingFangSC-Semibold"}};
    std::shared_ptr<Overlay> overlay = Overlay::create({loop, displays, windows, pointer, fonts});

    void show(const std::vector<Found>& found) {
        overlay->show(found, Lang::mandarin(), false, false);
    }
    // The time at which the word's fade starts, delay included. An unknown key makes value()
    // throw, so the test fails rather than comparing a made-up time.
    double since(const std::string& key) const { return overlay->shown(key).value().since; }
    // Lets every fade finish and every pass run.
    void settle() { loop.advance(1); }
};

TEST_F(OverlayTest, CreatesOneClickThroughWindowPerDisplayAndWatchesTheMouse) {
    ASSERT_EQ(windows.windows().size(), 1u);
    const auto& w = windows.window(0);
    EXPECT_EQ(w.style.level, 25);
    EXPECT_EQ(w.style.collectionBehaviour, 337u);
    EXPECT_FALSE(w.style.opaque);
    EXPECT_FALSE(w.style.hasShadow);
    EXPECT_TRUE(w.ignoresMouse);
    EXPECT_TRUE(w.front);
    EXPECT_EQ(w.frame, displays.list()[0].frame);
    EXPECT_EQ(overlay->windows()[0]->view().screenFrame, displays.list()[0].frame);
    EXPECT_EQ(pointer.globalMonitorCount(), 1u);
    EXPECT_EQ(pointer.localMonitorCount(), 1u);
    EXPECT_FALSE(overlay->animating());
}

// The second call comes 0.3 s into the fades. The comparison is exact because the start time must
// be carried over, not computed again.
TEST_F(OverlayTest, SameListTwiceKeepsEveryFade) {
    const std::vector<Found> list = {test::found("computer", {100, 200, 80, 20}),
                                     test::found("mouse", {100, 500, 60, 20})};
    show(list);
    const double a = since(list[0].key), b = since(list[1].key);
    loop.advance(0.3);
    show(list);
    EXPECT_EQ(since(list[0].key), a);
    EXPECT_EQ(since(list[1].key), b);
}

TEST_F(OverlayTest, NearbyOccurrenceOfTheSameEntryKeepsItsFade) {
    struct Case {
        const char* what;
        double dx, dy;
        bool differentEntry;
        bool keeps;
    };
    // The sideways limit lies between 3.9 and 4, the vertical one between 59 and 70, where
    // scrolling is expected to move words. The last case keeps place and English word but changes
    // the entry, which must start a new fade.
    const Case cases[] = {
        {"scrolled up by 30", 0, -30, false, true},
        {"moved 3.9 sideways and 59 down", 3.9, 59, false, true},
        {"moved 70 down", 0, 70, false, false},
        {"moved 4 sideways", 4, 0, false, false},
        {"another entry in the same place", 0, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the previous case's word. Otherwise its occurrence near (100, 200) could pass its
        // old fade on to this case's first word.
        show({});
        Found before = test::found("computer", {100, 200, 80, 20});
        show({before});
        const double start = since(before.key);
        // Puts a clear second between an inherited start and a new one. At 70 down the delay grows
        // from 0.04 to 0.06 s, so a new start is 1.02 s later, well over the 0.9 tested below.
        loop.advance(1);
        Found after = test::found(c.differentEntry ? test::entry("computer", "计算机", "jìsuànjī")
                                                   : before.entry,
                                  {100 + c.dx, 200 + c.dy, 80, 20});
        after.key = "after"; // a new occurrence, whatever its place
        show({after});
        if (c.keeps)
            EXPECT_EQ(since("after"), start);
        else
            EXPECT_GT(since("after"), start + 0.9);
        EXPECT_FALSE(overlay->shown(before.key).has_value());
    }
}

TEST_F(OverlayTest, NewWordsLowerDownStartLater) {
    struct Case {
        double top;
        double delay;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each full 90 points from the top adds 0.02 s, up to 12 steps: 450 gives 5 steps or 0.1 s,
    // and both 1080 and 5000 give 0.24 s. Steps are cut towards zero, so -200 gives -2 steps and a
    // start 0.04 s in the past. NaN and the huge values give no delay at all, not the cap.
    const Case cases[] = {{0, 0},        {89.9, 0}, {450, 0.1}, {1080, 0.24}, {5000, 0.24},
                          {-200, -0.04}, {nan, 0},  {1e300, 0}, {-1e300, 0}};
    const double now = loop.mediaTime();
    std::vector<Found> list;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Found f = test::found("computer", {100, cases[i].top, 80, 20});
        // Distinct keys keep the records apart, since records with equal keys are merged, and let
        // the loop below look up each case by its index.
        f.key = std::to_string(i);
        list.push_back(f);
    }
    show(list);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].top);
        EXPECT_NEAR(since(std::to_string(i)), now + cases[i].delay, 1e-9);
    }
}

TEST_F(OverlayTest, LaterRecordWithTheSameKeyWins) {
    Found first = test::found("computer", {100, 200, 80, 20});
    Found second = first;
    second.isNew = true;
    Found other = test::found("mouse", {100, 300, 80, 20});
    // The repeated key keeps the first record's position but takes the last record's contents, so
    // the new one comes before the other word.
    show({first, other, second});
    ASSERT_EQ(overlay->shown().size(), 2u);
    EXPECT_TRUE(overlay->shown()[0].found.isNew);
    EXPECT_EQ(overlay->shown()[1].found.key, other.key);
}

TEST_F(OverlayTest, FadesRunAtSixtyHertzOnlyWhileWordsFadeIn) {
    // The lower word waits 9 steps (0.18 s).
    const std::vector<Found> list = {test::found("computer", {100, 0, 80, 20}),
                                     test::found("mouse", {100, 810, 80, 20})};
    show(list);
    ASSERT_TRUE(overlay->animating());
    auto timers = loop.timers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_NEAR(timers[0].interval, 1.0 / 60, 1e-12);
    EXPECT_TRUE(timers[0].repeats);

    // Part-way through the first word's fade, the lower word still waits.
    loop.advance(0.15);
    // The upper word began at 0 s and the lower starts at 0.18 s, so at 0.15 s only one plate is
    // drawn.
    EXPECT_EQ(platesIn(windows.window(0).list), 1u);
    // 0.15 s at 60 Hz is nine ticks; asking for eight leaves room for rounding at the boundary.
    EXPECT_GE(windows.window(0).shows, 8u);
    // The last word has faded in by 0.18 + 0.65 s.
    loop.advance(0.18 + 0.65 - 0.15 + 0.02);
    EXPECT_FALSE(overlay->animating());
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(platesIn(windows.window(0).list), 2u);
    // Once the timer has stopped, an idle overlay must not redraw, so this count has to stay the
    // same through another second.
    const auto settled = windows.window(0).shows;
    loop.advance(1);
    EXPECT_EQ(windows.window(0).shows, settled);
    // Showing the same words again starts no timer.
    show(list);
    EXPECT_FALSE(overlay->animating());
}

TEST_F(OverlayTest, EmptyListRemovesEveryWordAtOnceAndStartsNoTimer) {
    show({test::found("computer", {100, 200, 80, 20})});
    // One second outlasts the longest wait and fade together, 0.24 + 0.65 = 0.89 s.
    settle();
    EXPECT_EQ(platesIn(windows.window(0).list), 1u);
    show({});
    EXPECT_TRUE(overlay->shown().empty());
    EXPECT_FALSE(overlay->animating());
    // The record is already gone here; the window's picture empties only when the loop runs the
    // pending pass.
    loop.runUntilIdle();
    EXPECT_TRUE(windows.window(0).list.empty());
}

TEST_F(OverlayTest, DrawingWaitsForTheLoopAndShowSetsTheViewSettings) {
    // Gives no colour for any place; the test only checks that the view receives the function.
    auto background = [](const Rect&) { return std::optional<platform::Colour>(); };
    overlay->show({test::found("computer", {100, 200, 80, 20})}, Lang::cantonese(), true, true,
                  background);
    const auto& view = overlay->windows()[0]->view();
    EXPECT_EQ(view.lang, Lang::cantonese());
    EXPECT_TRUE(view.showRoman);
    EXPECT_TRUE(view.toneColours);
    EXPECT_TRUE(view.background);
    EXPECT_EQ(view.words.size(), 1u);
    // The pass after creation and the one after show make one.
    EXPECT_EQ(windows.window(0).shows, 0u);
    loop.runUntilIdle();
    EXPECT_EQ(windows.window(0).shows, 1u);
}

TEST_F(OverlayTest, TwoDisplaysEachDrawTheirOwnWordsAndSurviveUnplugging) {
    displays.set(SimDisplays::twoDisplays());
    ASSERT_EQ(windows.windows().size(), 2u);
    // One window from creation plus two after the change: the windows are built anew, and the
    // first is not reused.
    EXPECT_EQ(windows.createdCount(), 3u);
    EXPECT_EQ(windows.window(1).frame, displays.list()[1].frame);
    show({test::found("computer", {100, 200, 80, 20}), test::found("mouse", {1500, -100, 80, 20})});
    settle();
    EXPECT_EQ(platesIn(windows.window(0).list), 1u);
    EXPECT_EQ(platesIn(windows.window(1).list), 1u);

    displays.set({SimDisplays::make(1, {0, 0, 1440, 900}, 2, true, 900)});
    ASSERT_EQ(windows.windows().size(), 1u);
    // The word on the removed display stays in the records though no window draws it, hence two
    // records but one plate below.
    EXPECT_EQ(overlay->shown().size(), 2u);
    loop.runUntilIdle();
    EXPECT_EQ(platesIn(windows.window(0).list), 1u);
    // The new view starts with its own settings until the next show.
    EXPECT_FALSE(overlay->windows()[0]->view().showRoman);
}

class OverlayMouseTest : public OverlayTest {
protected:
    std::vector<std::string> clicked;
    void SetUp() override {
        overlay->onClick = [this](const Entry& e) { clicked.push_back(e.en); };
        // The plate lies at (99, 200, 82, 20) in screen coordinates; the
        // display is 900 points high.
        show({test::found("computer", {100, 200, 80, 20})});
        // Hit areas arrive with the drawn list, so the word must be drawn before a test moves the
        // pointer.
        settle();
    }
    // Pointer positions count upwards from the bottom, word rectangles downwards from the top. The
    // plate spans 200 to 220, so its middle, 210, becomes 900 - 210 = 690.
    static platform::Point onWord() { return {120, 900 - 210}; }
    static platform::Point offWord() { return {400, 900 - 210}; }
};

TEST_F(OverlayMouseTest, PointerOnAWordLetsTheClickThroughToIt) {
    pointer.move(onWord());
    EXPECT_FALSE(windows.window(0).ignoresMouse);
    EXPECT_TRUE(pointer.pointingHand());
    EXPECT_EQ(windows.windowAccepting(onWord()), 0);
    EXPECT_TRUE(windows.click(0, onWord()));
    EXPECT_EQ(clicked, (std::vector<std::string>{"computer"}));

    // Moving on over the word changes nothing; moving off makes the window
    // click-through again.
    pointer.move({125, 900 - 210}, platform::MouseEvent::moved, true);
    // Still one change after two moves over the word: the window's mouse setting is written only
    // when it differs.
    EXPECT_EQ(windows.window(0).mouseChanges, 1u);
    pointer.move(offWord(), platform::MouseEvent::leftDragged);
    EXPECT_TRUE(windows.window(0).ignoresMouse);
    EXPECT_EQ(windows.window(0).mouseChanges, 2u);
    EXPECT_FALSE(windows.click(0, offWord()));
    EXPECT_EQ(clicked.size(), 1u);
}

// The hit margin of two points around the plate (99, 200, 82, 20) belongs to
// the word: the pointer there makes the window take the mouse, and the click
// reaches the word. Three points off, or anywhere else in the window while
// it takes the mouse, clicks go through.
TEST_F(OverlayMouseTest, TheHitMarginAroundAPlateTakesTheClick) {
    // The margin's left edge is 99 - 2 = 97 and its lower edge 200 + 20 + 2 = 222. Both points lie
    // exactly on an edge, which counts as inside.
    const platform::Point twoLeft{97, 900 - 210}, threeLeft{96, 900 - 210};
    const platform::Point twoBelow{120, 900 - 222};
    for (auto at : {twoLeft, twoBelow}) {
        pointer.move(at);
        EXPECT_FALSE(windows.window(0).ignoresMouse) << at.x << "," << at.y;
        EXPECT_TRUE(windows.click(0, at)) << at.x << "," << at.y;
        EXPECT_FALSE(windows.click(0, threeLeft));
        EXPECT_EQ(windows.windowAccepting(offWord()), -1);
    }
    EXPECT_EQ(clicked, (std::vector<std::string>{"computer", "computer"}));
    pointer.move(threeLeft);
    EXPECT_TRUE(windows.window(0).ignoresMouse);
    const auto& areas = windows.window(0).list.hitAreas;
    ASSERT_EQ(areas.size(), 1u);
    // The plate grown by two points on every side: 99 - 2, 200 - 2, 82 + 4 and 20 + 4.
    EXPECT_EQ(areas[0], (platform::Rect{97, 198, 86, 24}));
}

TEST_F(OverlayMouseTest, PointerOffEveryWordKeepsTheCursorAndTheWindowsClickThrough) {
    pointer.move(offWord());
    pointer.move({-50, -50});
    EXPECT_TRUE(windows.window(0).ignoresMouse);
    EXPECT_EQ(windows.window(0).mouseChanges, 0u);
    EXPECT_EQ(pointer.pointingHandSets(), 0u);
}

TEST_F(OverlayMouseTest, ClearWhileHoveringMakesTheWindowClickThrough) {
    pointer.move(onWord());
    ASSERT_FALSE(windows.window(0).ignoresMouse);
    overlay->clear();
    // Checked before the loop runs: clear must release the mouse at once, not with the next
    // drawing.
    EXPECT_TRUE(windows.window(0).ignoresMouse);
    EXPECT_TRUE(overlay->shown().empty());
    loop.runUntilIdle();
    EXPECT_TRUE(windows.window(0).list.empty());
    // Returning to the old place must not find the removed word's area.
    pointer.move(onWord());
    EXPECT_TRUE(windows.window(0).ignoresMouse);
}

TEST_F(OverlayMouseTest, OnlyTheWindowUnderThePointerTakesTheMouse) {
    displays.set(SimDisplays::twoDisplays());
    show({test::found("computer", {100, 200, 80, 20}), test::found("mouse", {1500, -100, 80, 20})});
    settle();
    // The word on the second display, in window-system coordinates.
    const platform::Point onSecond{1520, 900 - (-100 + 10)};
    pointer.move(onSecond);
    EXPECT_TRUE(windows.window(0).ignoresMouse);
    EXPECT_FALSE(windows.window(1).ignoresMouse);
    // The click is given in the window's own coordinates: (1520, 990) on screen becomes (80,
    // 1140).
    EXPECT_TRUE(windows.click(1, {onSecond.x - 1440, onSecond.y + 150}));
    EXPECT_EQ(clicked, (std::vector<std::string>{"mouse"}));
}

TEST_F(OverlayTest, NothingOutlivesTheOverlay) {
    int clicks = 0;
    overlay->onClick = [&](const Entry&) { ++clicks; };
    show({test::found("computer", {100, 200, 80, 20})});
    // Makes sure a fade timer is running, so that the zero count after the reset proves it was
    // cancelled.
    ASSERT_TRUE(overlay->animating());
    // Drops the test's own reference. If a timer or monitor callback held another, the overlay
    // would live on and the counts below would show it.
    overlay.reset();
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(pointer.globalMonitorCount() + pointer.localMonitorCount(), 0u);
    EXPECT_TRUE(windows.windows().empty());
    displays.set(SimDisplays::twoDisplays()); // no rebuild, no crash
    loop.advance(1);
    EXPECT_TRUE(windows.windows().empty());
    EXPECT_EQ(clicks, 0);
}

} // namespace
} // namespace tesk
