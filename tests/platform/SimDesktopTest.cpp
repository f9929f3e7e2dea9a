// The simulated desktop behaves like the real one where the core relies on
// it: element reads fail for gone elements and unresponsive applications,
// text ranges map to plausible rectangles, display captures leave out the
// windows of excluded applications and scale to the size asked for.

#include "platform/Recognition.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimCapture.h"
#include "platform/sim/SimDisplays.h"

#include <gtest/gtest.h>

namespace tesk::platform {
namespace {

using sim::SimNode;

TEST(SimAccessibility, LaysTextOutInLinesAndFailsLikeARealApplication) {
    sim::SimAccessibility ax;
    auto window = SimNode::make("AXWindow", Rect{0, 0, 400, 300});
    auto text = window->add(SimNode::text("AXTextArea", u"one two\nthree", {10, 20, 100, 32}));
    ax.addApplication({"com.example.app", 9, window, true});
    ax.setFrontmost(9);

    ASSERT_EQ(ax.frontmostApplication(), (RunningApplication{"com.example.app", 9}));
    auto app = ax.application(9);
    app->setMessagingTimeout(0.25);
    EXPECT_EQ(ax.messagingTimeout(9), 0.25);
    auto focused = app->focusedWindow();
    ASSERT_TRUE(focused);
    auto children = focused->children();
    ASSERT_TRUE(children && children->size() == 1);
    auto& element = *children->front();

    // 8 points per code unit, lines as high as the frame given (32).
    EXPECT_EQ(element.boundsForRange(4, 3), (Rect{42, 20, 24, 32}));
    EXPECT_EQ(element.boundsForRange(8, 5), (Rect{10, 52, 40, 32}));
    EXPECT_EQ(element.boundsForRange(4, 6), (Rect{10, 20, 56, 64})); // across the line break
    EXPECT_FALSE(element.boundsForRange(10, 4));                     // past the end
    EXPECT_FALSE(element.boundsForRange(-1, 2));
    EXPECT_EQ(element.attributedStringForRange(0, 3)->string, u"one");
    EXPECT_FALSE(element.visibleChildren());

    text->gone = true;
    EXPECT_FALSE(element.role());
    EXPECT_FALSE(element.value());
    text->gone = false;
    ax.applicationWithPid(9)->responds = false;
    EXPECT_FALSE(element.frame());
    EXPECT_FALSE(app->focusedWindow());
    EXPECT_GT(ax.reads(), 0u);

    ax.setFrontmost(10); // no such application
    EXPECT_FALSE(ax.frontmostApplication());
}

TEST(SimCapture, DisplayPicturesLeaveOutExcludedApplicationsAndScale) {
    sim::SimCapture capture;
    capture.addDisplay({1, {0, 0, 200, 100}});
    capture.setDisplayPicture(1, Picture(200, 100, Colour{1, 1, 1, 1}));
    capture.addApplicationPaint(5, {0, 0, 100, 100}, Colour{0, 0, 1, 1});
    capture.addApplicationPaint(6, {100, 0, 100, 100}, Colour{1, 0, 0, 1});

    auto picture = capture.captureDisplay(1, {6}, 400, 200);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 400);
    EXPECT_EQ(picture->pixel(10, 10), (Picture::Rgb{0, 0, 255}));
    EXPECT_EQ(picture->pixel(390, 10), (Picture::Rgb{255, 255, 255}));
    EXPECT_FALSE(picture->pixel(400, 10));

    EXPECT_FALSE(capture.captureDisplay(2, {}, 10, 10));
    capture.setAllowed(false);
    EXPECT_FALSE(capture.shareableContent(true, true));
    EXPECT_FALSE(capture.captureDisplay(1, {}, 10, 10));
}

TEST(SimDisplays, FlipsFramesAndTellsListenersOfChanges) {
    sim::SimDisplays displays;
    int changes = 0;
    displays.onChange([&] { ++changes; });
    displays.set(sim::SimDisplays::twoDisplays());
    EXPECT_EQ(changes, 1);
    auto list = displays.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(displays.primaryHeight(), 900);
    // Screen y −150…1050 is window-system y −150…1050 flipped about 900.
    EXPECT_EQ(list[1].frame, (Rect{1440, -150, 1920, 1200}));
    EXPECT_EQ(list[1].screenFrame, (Rect{1440, -150, 1920, 1200}));
    auto lower = sim::SimDisplays::make(3, {0, 900, 800, 600}, 1, false, 900);
    EXPECT_EQ(lower.frame, (Rect{0, -600, 800, 600}));
}

TEST(RecognisedText, BoundingBoxJoinsThePiecesARangeTouches) {
    RecognisedText text;
    text.string = u"red book now";
    text.pieces = {
        {0, 3, {0.1, 0.5, 0.1, 0.1}}, {4, 4, {0.3, 0.45, 0.1, 0.1}}, {9, 3, {0.5, 0.5, 0.1, 0.1}}};
    EXPECT_EQ(text.boundingBox(4, 4), (Rect{0.3, 0.45, 0.1, 0.1}));
    auto both = text.boundingBox(0, 8);
    ASSERT_TRUE(both);
    EXPECT_DOUBLE_EQ(both->x, 0.1);
    EXPECT_DOUBLE_EQ(both->y, 0.45);
    EXPECT_DOUBLE_EQ(both->width, 0.3);
    EXPECT_DOUBLE_EQ(both->height, 0.15);
    EXPECT_FALSE(text.boundingBox(3, 1));  // the space: no piece
    EXPECT_FALSE(text.boundingBox(10, 5)); // past the end
    EXPECT_FALSE(text.boundingBox(2, 0));  // empty
}

} // namespace
} // namespace tesk::platform
