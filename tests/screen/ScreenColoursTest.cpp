/*
 * Drives the colour sampler with a simulated capture source, display list and loop. A test paints
 * application rectangles over a white 1440 × 900 picture, calls refresh to start a capture, drains
 * the loop so that the picture arrives, and then asks for the colour around a word's rectangle.
 * Time is moved by hand with loop.advance, which a second capture in the same test needs because
 * captures are spaced at least a second apart. Rectangles are x, y, width and height in points
 * from the top left.
 */
#include "screen/ScreenColours.h"

#include "platform/sim/SimCapture.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimLoop.h"

#include <gtest/gtest.h>

#include <limits>

namespace tesk {
namespace {

using platform::Colour;
using platform::Picture;
using platform::Rect;

// The process the sampler is told is its own. Paint under this pid must be left out of the
// picture, while 42 stands for another application.
constexpr std::int32_t ownPid = 321;
const Colour white{1, 1, 1, 1};
const Colour blue = Colour::fromBytes(10, 20, 200);
const Colour green = Colour::fromBytes(0, 160, 0);

class ScreenColoursTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The primary display (id 1) listed second, as capture may list it.
        capture.addDisplay({2, {1440, 0, 800, 600}});
        capture.addDisplay({1, {0, 0, 1440, 900}});
        capture.setDisplayPicture(1, Picture(1440, 900, white));
        displays.set(platform::sim::SimDisplays::twoDisplays());
    }
    // refresh merely starts a capture; draining the loop delivers it. If refresh declines, the old
    // picture stays, so callers advance the clock past one second before asking again.
    void capturedNow() {
        colours.refresh();
        loop.runUntilIdle();
    }

    platform::sim::SimLoop loop;
    platform::sim::SimCapture capture;
    platform::sim::SimDisplays displays;
    // Declared last, so the sampler is built after the three objects it is given and destroyed
    // before them.
    ScreenColours colours{loop, capture, displays, ownPid};
};

TEST_F(ScreenColoursTest, NoColourBeforeTheFirstCapture) {
    EXPECT_FALSE(colours.colour({100, 100, 40, 16}));
    colours.refresh();
    // busy is set within refresh itself, but the picture comes through the loop, so there is still
    // no colour at this point.
    EXPECT_TRUE(colours.busy);
    EXPECT_FALSE(colours.colour({100, 100, 40, 16}));
    loop.runUntilIdle();
    EXPECT_FALSE(colours.busy);
    EXPECT_EQ(colours.colour({100, 100, 40, 16}), white);
}

TEST_F(ScreenColoursTest, CapturesTheMainDisplayWithoutOurOwnWindows) {
    // Covers the whole display in red: if our own windows were captured, both colours checked
    // below would be red.
    capture.addApplicationPaint(ownPid, {0, 0, 1440, 900}, Colour{1, 0, 0, 1}); // an overlay
    capture.addApplicationPaint(42, {90, 90, 100, 40}, blue); // the application's panel
    capturedNow();
    ASSERT_EQ(capture.requests().size(), 1u);
    // The request says display rather than window (false), then id, pixel width and height, and
    // the pids to leave out.
    EXPECT_EQ(capture.requests()[0],
              (platform::sim::SimCapture::Request{false, 1, 1440, 900, {ownPid}}));
    EXPECT_EQ(colours.imageFrame, (Rect{0, 0, 1440, 900}));
    // 1440 pixels across 1440 points is one pixel per point.
    EXPECT_EQ(colours.scale, 1.0);
    EXPECT_EQ(colours.colour({100, 100, 40, 16}), blue);
    EXPECT_EQ(colours.colour({500, 500, 40, 16}), white);
}

TEST_F(ScreenColoursTest, SamplesJustOutsideTheRectangle) {
    // The word itself is green; only the four points outside it count.
    capture.addApplicationPaint(42, {100, 100, 40, 16}, green);
    capturedNow();
    EXPECT_EQ(colours.colour({100, 100, 40, 16}), white);

    // Three of the four points on blue: blue wins.
    capture.addApplicationPaint(42, {0, 0, 100, 120}, blue);  // the left points
    // Reaches down to y = 109, just past the word's middle height of 108, so it catches that one
    // point and leaves the fourth white.
    capture.addApplicationPaint(42, {140, 100, 10, 9}, blue); // the right middle point
    // Without this step the next refresh would come too soon and the old white picture would
    // answer.
    loop.advance(1.1);
    capturedNow();
    EXPECT_EQ(colours.colour({100, 100, 40, 16}), blue);
}

TEST_F(ScreenColoursTest, AWordAtTheDisplayEdgeTakesTheColourOfItsOtherSide) {
    capture.addApplicationPaint(42, {30, 0, 100, 900}, blue);
    capturedNow();
    // The left points have no pixels and drop out; those past the right edge at x = 31 lie in the
    // blue from 30 to 130.
    EXPECT_EQ(colours.colour({1, 100, 30, 16}), blue); // left points at x = -2
    // Three points left of 1445 is 1442, still past the picture's width of 1440, so no point is
    // left to count.
    EXPECT_FALSE(colours.colour({1445, 100, 30, 16})); // beyond the main display
    EXPECT_FALSE(colours.colour({-40, 100, 20, 16}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Turning NaN or infinity into a pixel index is undefined in C++, so such rectangles must give
    // no colour.
    EXPECT_FALSE(colours.colour({nan, 100, 20, 16}));
    EXPECT_FALSE(colours.colour({0, 0, std::numeric_limits<double>::infinity(), 16}));
}

TEST_F(ScreenColoursTest, TransparentPixelsGiveNoColour) {
    // Where the picture has nothing (a window of ours left out over bare
    // screen), the sample points there do not count.
    capture.addApplicationPaint(42, {0, 0, 100, 900}, Colour{0, 0, 0, 0});
    capture.addApplicationPaint(42, {140, 0, 100, 900}, blue);
    capturedNow();
    // The left points, at x = 97, fall in the clear strip, so the right side alone decides.
    EXPECT_EQ(colours.colour({100, 100, 40, 16}), blue);
    // This word spans 20 to 60, so both of its sides lie in the clear strip from 0 to 100.
    EXPECT_FALSE(colours.colour({20, 100, 40, 16}));
}

TEST_F(ScreenColoursTest, CapturesAtMostOncePerSecond) {
    colours.refresh();
    colours.refresh(); // busy
    loop.runUntilIdle();
    colours.refresh(); // too soon
    loop.advance(0.5);
    colours.refresh();
    loop.runUntilIdle();
    EXPECT_EQ(capture.requests().size(), 1u);
    // 0.5 + 0.6 = 1.1 s since the first capture, so this attempt is let through.
    loop.advance(0.6);
    capturedNow();
    EXPECT_EQ(capture.requests().size(), 2u);
}

TEST_F(ScreenColoursTest, FailuresKeepThePreviousPictureAndTryAgain) {
    capturedNow();
    auto first = colours.image;
    ASSERT_TRUE(first);

    capture.failCaptures(true);
    loop.advance(1.1);
    capturedNow();
    EXPECT_FALSE(colours.busy);
    EXPECT_EQ(colours.image, first);

    capture.failCaptures(false);
    capture.failContent(true);
    loop.advance(1.1);
    capturedNow();
    EXPECT_FALSE(colours.busy);
    EXPECT_EQ(colours.image, first);

    // Without access nothing starts, and the last picture still answers.
    capture.failContent(false);
    capture.setAllowed(false);
    loop.advance(1.1);
    colours.refresh();
    EXPECT_FALSE(colours.busy);
    EXPECT_EQ(colours.colour({100, 100, 40, 16}), white);

    capture.setAllowed(true);
    // Access is back, but there is no display to capture, so the attempt must end without staying
    // busy.
    capture.clearDisplays();
    loop.advance(1.1);
    capturedNow();
    EXPECT_FALSE(colours.busy);
    // The first success and the failed capture were requested; the failed content query, the
    // denied access and the empty display list stopped before a request.
    EXPECT_EQ(capture.requests().size(), 2u);
}

TEST_F(ScreenColoursTest, FallsBackToTheFirstDisplayAndKeepsPixelsPerPoint) {
    // Display 1 is gone, so the sampler has to take the first one listed, id 9.
    capture.clearDisplays();
    capture.addDisplay({9, {0, 0, 720, 450}});
    Picture picture(720, 450, white);
    capture.setDisplayPicture(9, picture);
    capturedNow();
    ASSERT_EQ(capture.requests().size(), 1u);
    EXPECT_EQ(capture.requests()[0].id, 9u);
    EXPECT_EQ(colours.scale, 1.0);
    EXPECT_EQ(colours.colour({100, 100, 40, 16}), white);
}

TEST(ScreenColoursLifetime, ACaptureReturningAfterTheSamplerIsGoneDoesNothing) {
    platform::sim::SimLoop loop;
    platform::sim::SimCapture capture;
    platform::sim::SimDisplays displays;
    capture.addDisplay({1, {0, 0, 1440, 900}});
    // Keeps the capture waiting, so that the inner block can destroy the sampler before the answer
    // arrives.
    loop.holdBackground(true);
    {
        ScreenColours colours{loop, capture, displays, ownPid};
        colours.refresh();
    }
    loop.releaseBackground();
    loop.runUntilIdle();
    // The capture itself still runs; its answer finds no sampler to update.
    EXPECT_EQ(capture.requests().size(), 1u);
}

} // namespace
} // namespace tesk
