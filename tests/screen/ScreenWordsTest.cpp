/*
 * Tests the reader that finds glossary words in a window by capturing it and recognising its text.
 * note decides which applications are read this way; words returns what is cached for the window
 * and may start a background read, which goes from capture through recognition to placed words and
 * then onRead. Results are therefore seen on a later call to words, after the loop has run. Window
 * moves, input and age decide when the cache is dropped or refreshed, and the dirty flag marks
 * that a new read is wanted.
 */
#include "screen/ScreenWords.h"

#include "ScreenFixture.h"
#include "platform/sim/SimCapture.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimInputMonitor.h"
#include "platform/sim/SimLoop.h"
#include "platform/sim/SimRecognition.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

using namespace test;
using platform::InputKind;
using platform::Observation;
using platform::RecognisedPiece;
using platform::RecognisedText;
using platform::Rect;

constexpr std::int32_t pid = 500;
const std::string app = "com.example.paint";
// The simulated window and the calls to words share this frame by default, so the two match at
// distance 0.
const Rect frame{100, 50, 1000, 800};

// "red book" with one box per word, normalised, origin at the bottom left.
RecognisedText redBook(double confidence = 0.9) {
    RecognisedText t;
    t.string = u"red book";
    t.confidence = confidence;
    // Each piece is start, length and box. The fractions are sums of powers of two, so scaling
    // them to the window is exact and the test can compare rectangles with ==.
    t.pieces = {{0, 3, Rect{0.125, 0.75, 0.03125, 0.015625}},
                {4, 4, Rect{0.25, 0.75, 0.0625, 0.015625}}};
    return t;
}

class ScreenWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.addWindow({7, pid, frame, true});
        // The nesting is a list of observations, each holding a list of candidates with the best
        // first.
        recognition.setResult(std::vector<Observation>{{{redBook()}}});
        // Counts reads that came through; those dropped or failed leave it unchanged.
        reader.onRead = [this] { ++reads; };
    }
    // Makes `app` one that is read from pictures.
    void qualify() {
        // Eight thin notes in a row is the least that lets an application in. Without them words
        // starts no capture.
        for (int i = 0; i < 8; ++i)
            reader.note(app, 0);
    }
    std::vector<Found> words(Rect window = frame) {
        return reader.words(app, pid, window, *glossary);
    }

    platform::sim::SimLoop loop;
    platform::sim::SimCapture capture;
    platform::sim::SimRecognition recognition;
    platform::sim::SimDisplays displays;
    platform::sim::SimInputMonitor input;
    std::unique_ptr<Glossary> glossary = smallGlossary();
    // Declared last, so it is destroyed while the loop and the input monitor it listens to still
    // exist.
    ScreenWords reader{loop, capture, recognition, displays, input};
    int reads = 0;
};

// Five words is still thin and six is rich. The first fourteen thin notes do not qualify because
// the rich one splits them into two runs of seven.
TEST_F(ScreenWordsTest, ApplicationsQualifyAfterEightThinReadsInARow) {
    for (int i = 0; i < 7; ++i)
        reader.note(app, 5);
    EXPECT_FALSE(reader.apps.count(app));
    reader.note(app, 6); // a rich read starts the count again
    EXPECT_FALSE(reader.thin.count(app));
    for (int i = 0; i < 7; ++i)
        reader.note(app, 5);
    EXPECT_FALSE(reader.apps.count(app));
    // Cleared by hand, so that finding it set afterwards shows that qualifying asked for a read.
    reader.dirty = false;
    reader.note(app, 5);
    EXPECT_TRUE(reader.apps.count(app));
    EXPECT_TRUE(reader.dirty);
    // Once in, an application stays.
    reader.note(app, 100);
    EXPECT_TRUE(reader.apps.count(app));
}

TEST_F(ScreenWordsTest, OtherApplicationsStartNothing) {
    EXPECT_TRUE(words().empty());
    loop.runUntilIdle();
    EXPECT_TRUE(capture.requests().empty());
    EXPECT_EQ(capture.contentQueries(), 0);
}

TEST_F(ScreenWordsTest, ReadsTheWindowInTheBackgroundAndPlacesTheWords) {
    qualify();
    // Set so that the test can see the flag come back unchanged, and that words from a picture
    // leave nothing in pending.
    glossary->mayAsk = true;
    EXPECT_TRUE(words().empty()); // the first call starts a read
    EXPECT_TRUE(reader.busy);
    loop.runUntilIdle();
    EXPECT_FALSE(reader.busy);
    EXPECT_EQ(reads, 1);

    ASSERT_EQ(capture.requests().size(), 1u);
    // Primary display 1440 points wide at scale 2.
    EXPECT_EQ(capture.requests()[0], (platform::sim::SimCapture::Request{true, 7, 2000, 1600, {}}));
    ASSERT_EQ(recognition.calls().size(), 1u);
    EXPECT_TRUE(recognition.calls()[0].request.accurate);
    EXPECT_EQ(recognition.calls()[0].request.languages, std::vector<std::string>{"en-US"});
    EXPECT_TRUE(recognition.calls()[0].request.languageCorrection);

    // Answered from the cache that the finished read filled.
    auto found = words();
    ASSERT_EQ(ens(found), (std::vector<std::string>{"red", "book"}));
    const Found& red = found[0];
    // x = 100 + 0.125 × 1000; y = 50 + (1 − 0.765625) × 800.
    EXPECT_EQ(red.rect, (Rect{225, 237.5, 31.25, 12.5}));
    // The key joins the word and its corner without fractions: 237.5 becomes 237.
    EXPECT_EQ(red.key, "red@225,237");
    // 10 is four fifths of the box's height of 12.5.
    EXPECT_EQ(red.style.size, 10.0);
    EXPECT_FALSE(red.style.bold);
    EXPECT_FALSE(red.style.color);
    EXPECT_FALSE(red.context);
    EXPECT_EQ(red.gaps, (Gaps{true, true}));
    EXPECT_TRUE(red.readable);
    EXPECT_TRUE(glossary->mayAsk); // restored
    EXPECT_TRUE(glossary->pending.empty());
    // The cache is labelled with application and frame, so a moved window no longer matches it.
    EXPECT_EQ(reader.foundFor, "com.example.paint@100,50,1000,800");
}

TEST_F(ScreenWordsTest, ScaleComesFromTheFirstDisplayWideEnough) {
    displays.set(platform::sim::SimDisplays::twoDisplays()); // 1440 at 2, 1920 at 1
    qualify();
    struct Case {
        double width;
        int pictureWidth;
    };
    // 1000 fits the 1440-point display at scale 2. 1600 needs the 1920-point one at scale 1. 2500
    // fits neither and is doubled.
    const Case cases[] = {{1000, 2000}, {1600, 1600}, {2500, 5000}};
    for (const auto& c : cases) {
        Rect window{100, 50, c.width, 400};
        capture.clearWindows();
        capture.addWindow({7, pid, window, true});
        // Gets past the 0.8 s pause between reads; the new width makes it a different window, so
        // the 5 s wait does not apply.
        loop.advance(1);
        words(window);
        loop.runUntilIdle();
        ASSERT_FALSE(capture.requests().empty());
        EXPECT_EQ(capture.requests().back().width, c.pictureWidth) << c.width;
    }
}

TEST_F(ScreenWordsTest, PacesReadsByWindowInputAndAge) {
    qualify();
    words();
    loop.runUntilIdle();
    ASSERT_EQ(capture.requests().size(), 1u);

    // Not dirty: the same window is read again only after 5 s.
    loop.advance(4.9);
    EXPECT_EQ(words().size(), 2u);
    loop.runUntilIdle();
    EXPECT_EQ(capture.requests().size(), 1u);
    // 4.9 + 0.2 = 5.1 s since the read, past the limit for an unchanged window.
    loop.advance(0.2);
    words();
    loop.runUntilIdle();
    EXPECT_EQ(capture.requests().size(), 2u);

    // A moved window: the cached words go at once; a read follows after 0.8 s.
    Rect moved{120, 50, 1000, 800};
    capture.clearWindows();
    capture.addWindow({7, pid, moved, true});
    EXPECT_TRUE(words(moved).empty());
    EXPECT_TRUE(reader.dirty);
    loop.advance(0.7);
    words(moved);
    EXPECT_EQ(capture.requests().size(), 2u);
    // 0.7 + 0.11 = 0.81 s since the last read, just over the pause.
    loop.advance(0.11);
    words(moved);
    loop.runUntilIdle();
    EXPECT_EQ(capture.requests().size(), 3u);
    EXPECT_EQ(words(moved).size(), 2u);

    // Input empties the cache and holds captures back for 0.4 s.
    loop.advance(1);
    input.send(InputKind::scrollWheel);
    EXPECT_TRUE(reader.found.empty());
    loop.advance(0.39);
    words(moved);
    EXPECT_EQ(capture.requests().size(), 3u);
    // 0.39 + 0.02 = 0.41 s since the scroll, just over 0.4.
    loop.advance(0.02);
    words(moved);
    loop.runUntilIdle();
    EXPECT_EQ(capture.requests().size(), 4u);

    // Mouse moves are not input for this purpose.
    loop.advance(1);
    input.send(InputKind::mouseMoved);
    EXPECT_FALSE(reader.found.empty());
}

TEST_F(ScreenWordsTest, DropsReadsThatInputOrAMoveMadeStale) {
    qualify();
    // Holds the read in the background, so that the key press lands between its start and its
    // result.
    loop.holdBackground(true);
    words();
    input.send(InputKind::keyDown);
    loop.releaseBackground();
    loop.runUntilIdle();
    EXPECT_FALSE(reader.busy);
    EXPECT_TRUE(reader.dirty);
    EXPECT_TRUE(reader.found.empty());
    EXPECT_EQ(reads, 0);

    // Long enough for both the pause between reads and the one after input.
    loop.advance(1);
    words();
    Rect moved{100, 60, 1000, 800};
    // Starts no second read because one is under way, but it changes the window the reader is
    // asked about, so the result for the old frame has to be dropped.
    words(moved); // the window key changes while the read is away
    loop.releaseBackground();
    loop.runUntilIdle();
    EXPECT_TRUE(reader.found.empty());
    EXPECT_TRUE(reader.dirty);
    EXPECT_EQ(reads, 0);
}

TEST_F(ScreenWordsTest, CapturesTheClosestWindowWithinFortyPoints) {
    qualify();
    capture.clearWindows();
    capture.addWindow({1, pid, {110, 50, 1000, 800}, true});  // distance 10
    capture.addWindow({2, pid, {100, 55, 1000, 800}, true});  // distance 5
    // This window and the next lie nearer, at distances 2 and 0, so they are ruled out by
    // visibility and by pid.
    capture.addWindow({3, pid, {100, 52, 1000, 800}, false}); // off screen
    capture.addWindow({4, 999, {100, 50, 1000, 800}, true});  // another application
    words();
    loop.runUntilIdle();
    ASSERT_EQ(capture.requests().size(), 1u);
    EXPECT_EQ(capture.requests()[0].id, 2u);

    capture.clearWindows();
    // Distance adds the differences in x and y: 20 + 20 = 40. A straight line would give about 28
    // and let it in. Exactly 40 is already too far.
    capture.addWindow({5, pid, {120, 70, 1000, 800}, true}); // distance 40
    // Set by hand so that the 5 s wait for an unchanged window cannot be the reason nothing is
    // captured.
    reader.dirty = true;
    loop.advance(1);
    words();
    loop.runUntilIdle();
    EXPECT_EQ(capture.requests().size(), 1u);
    EXPECT_TRUE(reader.dirty);
}

TEST_F(ScreenWordsTest, FailuresLeaveTheReaderDirtyAndRetrying) {
    qualify();
    capture.setAllowed(false);
    words();
    EXPECT_FALSE(reader.busy);
    capture.setAllowed(true);
    capture.setSupported(false);
    words();
    EXPECT_FALSE(reader.busy);
    capture.setSupported(true);

    recognition.setResult(std::nullopt);
    // No time has passed since the two refused calls, so a refusal must not start the 0.8 s pause.
    // That this read did start shows in the recognition count below.
    words();
    loop.runUntilIdle();
    EXPECT_TRUE(reader.dirty);
    EXPECT_FALSE(reader.busy);
    EXPECT_EQ(reads, 0);

    capture.failCaptures(true);
    loop.advance(0.81);
    words();
    loop.runUntilIdle();
    // The one call belongs to the attempt that recognition failed; a failed capture does not get
    // as far as recognition.
    EXPECT_EQ(recognition.calls().size(), 1u);
    EXPECT_TRUE(reader.dirty);

    // Unusable frames never start a read.
    capture.failCaptures(false);
    // Clears the pause, so that the infinite frame alone keeps the read from starting.
    loop.advance(1);
    EXPECT_TRUE(words(Rect{std::numeric_limits<double>::infinity(), 0, 10, 10}).empty());
    EXPECT_FALSE(reader.busy);
}

TEST_F(ScreenWordsTest, KeepsConfidentBestCandidatesOnly) {
    RecognisedText cat;
    cat.string = u"cat";
    // Just above the limit: 0.31 is kept, while the same text at 0.3 in the weak observation is
    // dropped.
    cat.confidence = 0.31;
    cat.pieces = {{0, 3, Rect{0.5, 0.5, 0.03, 0.02}}};
    Observation weak{{redBook(0.3)}};
    // An observation may have no candidates at all, so the first one must not be assumed to exist.
    Observation empty{};
    // Position decides, not confidence: "cat" comes first and wins, although the second candidate
    // has 0.9.
    Observation secondBest{{cat, redBook(0.9)}};
    recognition.setResult(std::vector<Observation>{weak, empty, secondBest});
    qualify();
    words();
    loop.runUntilIdle();
    EXPECT_EQ(ens(words()), (std::vector<std::string>{"cat"}));
}

TEST(ScreenWordsRecognised, SkipsMatchesWithoutABoxOrAPlausibleRectangle) {
    auto glossary = smallGlossary();
    Rect window{0, 0, 1000, 1000};
    RecognisedText t;
    // Offsets count UTF-16 code units. The emoji takes 18 and 19, so "apple" starts at 20.
    t.string = u"red book cat tree \U0001F600apple";
    t.confidence = 1;
    t.pieces = {
        {0, 3, Rect{0.1, 0.5, 0.001, 0.02}}, // red: 1 point wide
        {9, 3, Rect{0.1, 0.5, 0.03, 0.2}},   // cat: 200 points high
        {13, 4, Rect{0.1, 0.5, 0.03, 0.02}}, // tree
        {20, 5, Rect{0.3, 0.5, 0.05, 0.02}}, // apple, after an emoji
    };                                       // book: no box
    auto found = ScreenWords::words({t}, window, *glossary);
    ASSERT_EQ(ens(found), (std::vector<std::string>{"tree", "apple"}));
    // "apple" follows a surrogate, which is no space, and ends the text, which counts as a gap.
    EXPECT_EQ(found[1].gaps, (Gaps{false, true}));
}

TEST(ScreenWordsLifetime, WorkReturningAfterTheReaderIsGoneDoesNothing) {
    platform::sim::SimLoop loop;
    platform::sim::SimCapture capture;
    platform::sim::SimRecognition recognition;
    platform::sim::SimDisplays displays;
    platform::sim::SimInputMonitor input;
    auto glossary = smallGlossary();
    capture.addWindow({7, pid, frame, true});
    loop.holdBackground(true);
    {
        ScreenWords reader{loop, capture, recognition, displays, input};
        // The reader adds one input handler when it is built, and it must be gone once the reader
        // is destroyed.
        EXPECT_EQ(input.count(), 1u);
        for (int i = 0; i < 8; ++i)
            reader.note(app, 0);
        // Starts the read that is still held when the block ends.
        reader.words(app, pid, frame, *glossary);
    }
    EXPECT_EQ(input.count(), 0u);
    loop.releaseBackground();
    loop.runUntilIdle();
    // Capture and recognition still run to their end without the reader; there is just nowhere to
    // put the words.
    EXPECT_EQ(recognition.calls().size(), 1u);
}

} // namespace
} // namespace tesk
