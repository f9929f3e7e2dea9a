/*
 * Runs the scanner over a simulated accessibility tree and checks which glossary words it reports,
 * where they stand, and with what style and sentence. Each test hangs nodes under one window, may
 * set options on the scanner, then calls scan. That call returns the words found and also leaves
 * state behind: front, stats and texts on the scanner, and mayAsk on the glossary. This state
 * outlives a scan, so several tests scan repeatedly to show what is replaced, cleared or kept.
 * Expected rectangles assume 8 points per code unit.
 */
#include "screen/Scanner.h"

#include "ScreenFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tesk {
namespace {

using namespace test;
using platform::Rect;
using platform::sim::SimAccessibility;
using platform::sim::SimApplication;

constexpr std::int32_t appPid = 4242;
// Handed to the scanner as its own process: an application with this pid is skipped whatever its
// identifier.
constexpr std::int32_t ownPid = 77;

// Makes window the focused window of the frontmost application before each test. Registering the
// same pid again replaces the entry, which is how tests change the identifier, the window or the
// responsiveness.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ax.addApplication({"com.example.notes", appPid, window, true});
        ax.setFrontmost(appPid);
    }
    // Returns the node so that a test can nest children in it or go on changing it; attributes set
    // after it was added still reach the next scan.
    SimNodeRef add(SimNodeRef node) { return window->add(std::move(node)); }

    SimAccessibility ax;
    std::unique_ptr<Glossary> glossary = smallGlossary();
    // Built from ax, and members are initialised in declaration order, so ax must stay declared
    // above it.
    Scanner scanner{ax, ownPid};
    SimNodeRef window = SimNode::make("AXWindow", Rect{100, 100, 800, 600});
};

TEST_F(ScannerTest, FindsWordsWithRectanglesStylesAndContext) {
    auto line = add(label(u"I like the red book.", 120, 140));
    line->font = platform::FontAttributes{14.0, "Helvetica-Bold", "Helvetica Bold"};
    line->foreground = platform::Colour{1, 0, 0, 1};

    auto found = scanner.scan(*glossary);

    ASSERT_EQ(ens(found), (std::vector<std::string>{"I", "like", "red", "book"}));
    const Found& red = found[2];
    EXPECT_EQ(red.rect, (Rect{120 + 11 * 8, 140, 24, 16}));
    EXPECT_EQ(red.key, "red@208,140");
    EXPECT_EQ(red.style.size, 14.0);
    EXPECT_TRUE(red.style.bold);
    EXPECT_EQ(red.style.color, (platform::Colour{1, 0, 0, 1}));
    EXPECT_EQ(red.context, u"I like the red book.");
    EXPECT_EQ(red.gaps, (Gaps{true, true}));
    // A full stop follows book, so its second flag is false; red has a space on both sides and
    // gets both flags.
    EXPECT_EQ(found[3].gaps, (Gaps{true, false}));
    EXPECT_FALSE(red.isNew);
    EXPECT_FALSE(red.syllables);
    EXPECT_TRUE(red.readable);

    // The window itself counts as a node, next to the one label.
    EXPECT_EQ(scanner.stats.nodes, 2);
    EXPECT_EQ(scanner.stats.words, 4);
    EXPECT_EQ(scanner.stats.missed, 0);
    EXPECT_EQ(scanner.stats.texts, 1);
    EXPECT_GE(scanner.stats.ms, 0);
    ASSERT_TRUE(scanner.front);
    EXPECT_EQ(*scanner.front, (Scanner::Front{"com.example.notes", appPid, {100, 100, 800, 600}}));
    EXPECT_TRUE(glossary->mayAsk);
    EXPECT_EQ(ax.messagingTimeout(appPid), 0.25);
}

TEST_F(ScannerTest, GivesEachWordTheSentenceItStandsIn) {
    add(label(u"I like the red book.  A cat in the  house!", 120, 140));
    add(label(u"red tree", 120, 160));

    auto found = scanner.scan(*glossary);

    ASSERT_EQ(ens(found), (std::vector<std::string>{"I", "like", "red", "book", "cat", "house",
                                                    "red", "tree"}));
    // The double space before house in the label is collapsed to one in the context. A text
    // without closing punctuation, such as "red tree", is a sentence as a whole.
    const std::u16string first = u"I like the red book.", second = u"A cat in the house!";
    const std::u16string sentences[] = {first,  first,  first,       first,
                                        second, second, u"red tree", u"red tree"};
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].context, sentences[i]) << i;
}

TEST_F(ScannerTest, LeavesOwnPasswordSwitchedOffAndLinkedApplicationsAlone) {
    add(label(u"red book", 120, 140));
    scanner.collectTexts = true;
    add(label(u"a red apple tree", 120, 170));
    // This ordinary scan fills front, stats and texts, giving the skipped scans below something to
    // clear or to leave alone.
    scanner.scan(*glossary);
    const auto stats = scanner.stats;
    const auto texts = scanner.texts;
    ASSERT_TRUE(scanner.front);
    ASSERT_EQ(texts.size(), 2u);

    struct Case {
        std::string identifier;
        std::int32_t pid;
    };
    // The first case differs from the readable application only by its pid, the others only by
    // their identifier. The last two are skipped because of the off and leaveTo settings made
    // below.
    const Case cases[] = {{"com.example.notes", ownPid},        {"com.1password.1password", appPid},
                          {"com.apple.keychainaccess", appPid}, {"org.keepassxc.KeePassXC", appPid},
                          {"com.example.off", appPid},          {"com.example.browser", appPid}};
    scanner.off = {"com.example.off"};
    scanner.leaveTo = {"com.example.browser"};
    for (const auto& c : cases) {
        ax.addApplication({c.identifier, c.pid, window, true});
        ax.setFrontmost(c.pid);
        // An ordinary scan sets this to true, so starting from false shows that a skipped scan
        // does not grant permission to ask.
        glossary->mayAsk = false;
        EXPECT_TRUE(scanner.scan(*glossary).empty()) << c.identifier;
        EXPECT_FALSE(scanner.front) << c.identifier;
        EXPECT_FALSE(glossary->mayAsk) << c.identifier;
        EXPECT_EQ(scanner.stats, stats) << c.identifier;
        EXPECT_EQ(scanner.texts, texts) << c.identifier;
    }

    // Without a focused window: nothing read, the last counters kept.
    ax.addApplication({"com.example.notes", appPid, nullptr, true});
    ax.setFrontmost(appPid);
    EXPECT_TRUE(scanner.scan(*glossary).empty());
    EXPECT_FALSE(scanner.front);
    EXPECT_EQ(scanner.stats, stats);
    EXPECT_EQ(scanner.texts, texts);

    // Nothing in front at all.
    ax.setFrontmost(std::nullopt);
    EXPECT_TRUE(scanner.scan(*glossary).empty());
}

// A private application is still scanned for words and their gaps, but its sentences stay out of
// context and texts, and mayAsk is turned off.
TEST_F(ScannerTest, PrivateApplicationsGiveWordsButNoSentenceMaterial) {
    ax.addApplication({"com.example.PayDay", appPid, window, true});
    scanner.collectTexts = true;
    add(label(u"I like the red book.", 120, 140));

    auto found = scanner.scan(*glossary);

    EXPECT_FALSE(glossary->mayAsk);
    ASSERT_EQ(found.size(), 4u);
    for (const auto& f : found) {
        EXPECT_FALSE(f.context);
        EXPECT_TRUE(f.gaps);
    }
    EXPECT_TRUE(scanner.texts.empty());

    // The next application that is not private may ask again.
    ax.addApplication({"com.example.notes", appPid, window, true});
    scanner.scan(*glossary);
    EXPECT_TRUE(glossary->mayAsk);
    EXPECT_EQ(scanner.texts.size(), 1u);
}

// An empty identifier is not a reason to skip: the words are read and front carries the empty
// name.
TEST_F(ScannerTest, ReadsApplicationsWithoutAnIdentifier) {
    ax.addApplication({"", appPid, window, true});
    add(label(u"red", 120, 140));
    EXPECT_EQ(scanner.scan(*glossary).size(), 1u);
    ASSERT_TRUE(scanner.front);
    EXPECT_EQ(scanner.front->app, "");
}

TEST_F(ScannerTest, StopsAfterFourThousandElements) {
    // Labels sit in rows of 50, 10 points apart, with rows 5 points apart. Even the last row, at y
    // = 120 + 81 × 5 = 525, is inside the window, so only the element limit can drop labels.
    for (int i = 0; i < 4100; ++i)
        add(label(u"cat", 120 + (i % 50) * 10, 120 + (i / 50) * 5));
    auto found = scanner.scan(*glossary);
    EXPECT_EQ(scanner.stats.nodes, 4000);
    // The window is the first element: 3999 labels follow it.
    ASSERT_EQ(found.size(), 3999u);
    EXPECT_EQ(found.front().rect.x, 120);
    // Counting from 0, 3998 = 79 × 50 + 48, which gives x = 120 + 480 = 600 and y = 120 + 395 =
    // 515.
    EXPECT_EQ(found.back().key, "cat@600,515"); // label 3998
}

TEST_F(ScannerTest, ReadsOnlyTextRolesAndNoEditableOrSecureText) {
    // A secure field hides its whole subtree. An ordinary text field hides only its own value, so
    // the static text inside it is still read.
    auto secure = add(SimNode::text("AXSecureTextField", u"red", {120, 120, 24, 16}));
    secure->add(label(u"book", 120, 120));
    auto field = add(SimNode::text("AXTextField", u"water", {120, 140, 40, 16}));
    field->add(label(u"house", 120, 140));
    auto editableArea = add(SimNode::text("AXTextArea", u"tree", {120, 160, 32, 16}));
    // A text area is left out only when it says it is editable; one that says false, or has no
    // such attribute, is read.
    editableArea->editable = true;
    auto fixedArea = add(SimNode::text("AXTextArea", u"apple", {120, 180, 40, 16}));
    fixedArea->editable = false;
    add(SimNode::text("AXTextArea", u"cat", {120, 200, 24, 16})); // no editable attribute
    add(SimNode::text("AXComboBox", u"red", {120, 220, 24, 16}));
    add(SimNode::text("AXSearchField", u"red", {120, 240, 24, 16}));
    add(SimNode::text("AXGroup", u"book", {120, 260, 32, 16}));
    auto button = add(SimNode::make("AXButton", Rect{120, 280, 40, 16}));
    button->title = u"like";
    auto cell = add(SimNode::make("AXCell", Rect{120, 300, 40, 16}));
    cell->value = 3.0; // a number: the title is read instead
    cell->title = u"water";
    for (const char* role : {"AXHeading", "AXLink", "AXMenuItem"})
        add(SimNode::text(role, u"tree", {120, 320, 32, 16}));

    auto found = scanner.scan(*glossary);

    EXPECT_EQ(ens(found), (std::vector<std::string>{"house", "apple", "cat", "like", "water",
                                                    "tree", "tree", "tree"}));
    // The secure field's child was never reached; the field's was.
    EXPECT_EQ(scanner.stats.nodes, 15);
    EXPECT_EQ(scanner.stats.texts, 8);
}

TEST_F(ScannerTest, SkipsSubtreesOutsideTheWindowButNotUnframedOnes) {
    // A group whose frame lies outside the window cuts off its children, even one whose own frame
    // is inside.
    auto outside = add(SimNode::make("AXGroup", Rect{2000, 2000, 100, 100}));
    outside->add(label(u"red", 120, 140)); // inside, but its parent is not

    auto unframed = add(SimNode::make("AXGroup"));
    auto inner = unframed->add(SimNode::make("AXStaticText"));
    // With no frame to test, the element is kept; textOrigin says where its text is laid out.
    inner->value = std::u16string(u"book");
    inner->textOrigin = platform::Point{150, 150};

    // Unlike the group above, a nested AXWindow is entered although its frame lies outside the
    // focused window.
    auto otherWindow = add(SimNode::make("AXWindow", Rect{3000, 0, 100, 100}));
    auto loose = otherWindow->add(SimNode::make("AXStaticText"));
    loose->value = std::u16string(u"cat");
    loose->textOrigin = platform::Point{150, 170};

    // It starts 20 points before the window's right edge at x = 900 and runs past it; a partial
    // overlap is enough.
    add(label(u"water", 880, 680)); // overlaps the window's corner

    auto found = scanner.scan(*glossary);
    EXPECT_EQ(ens(found), (std::vector<std::string>{"book", "cat", "water"}));
}

TEST_F(ScannerTest, PrefersVisibleChildren) {
    auto list = add(SimNode::make("AXGroup", Rect{120, 120, 200, 200}));
    list->add(label(u"red", 120, 120));
    auto shown = list->add(label(u"book", 120, 140));
    // When this list is present it replaces the full child list, so red is never reached.
    list->visibleChildren = std::vector<SimNodeRef>{shown};

    EXPECT_EQ(ens(scanner.scan(*glossary)), (std::vector<std::string>{"book"}));
}

TEST_F(ScannerTest, DropsImplausibleOrMissingBoundsAsMissed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::optional<Rect> answers[] = {
        std::nullopt,            // the call fails
        Rect{120, 140, 0, 16},   // empty
        Rect{120, 140, 600, 16}, // the whole line for a three-letter word
        Rect{120, 140, 1, 16},   // too narrow
        Rect{120, 140, 24, 4},   // too low
        Rect{120, 140, 24, 120}, // too tall
        Rect{nan, 140, 24, 16},  // not a number
        Rect{1e30, 140, 24, 16}, // beyond any 64-bit integer
        Rect{120, 140, 76, 16},  // just under 16 × 3 × 1.35 + 12 = 76.8: kept
    };
    for (const auto& answer : answers) {
        auto node = add(label(u"red", 120, 140));
        // Replaces the computed layout for this label whatever range is asked for; with one word
        // per label, each answer decides the fate of one match.
        node->bounds = [answer](int, int) { return answer; };
    }
    auto found = scanner.scan(*glossary);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rect.width, 76);
    // Eight of the nine answers are rejected. A rejected match counts as missed and not as a word.
    EXPECT_EQ(scanner.stats.missed, 8);
    EXPECT_EQ(scanner.stats.words, 1);
}

TEST_F(ScannerTest, KeysNameTheOccurrenceByItsTruncatedOrigin) {
    // Moves the window so that the label with the negative origin lies inside it.
    window->frame = Rect{-50, -50, 800, 600};
    add(label(u"red", 120.9, 140.2));
    add(label(u"red", 300, 140));
    add(label(u"red", -3.7, -10.9));

    auto first = scanner.scan(*glossary);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].key, "red@120,140");
    EXPECT_EQ(first[1].key, "red@300,140");
    // Truncation goes towards zero: -3.7 becomes -3 and -10.9 becomes -10, where rounding down
    // would give -4 and -11.
    EXPECT_EQ(first[2].key, "red@-3,-10");
    auto second = scanner.scan(*glossary);
    ASSERT_EQ(second.size(), 3u);
    // An unchanged word keeps its key from one scan to the next.
    EXPECT_EQ(second[0].key, first[0].key);
}

TEST_F(ScannerTest, CollectsShortSingleLineTexts) {
    scanner.collectTexts = true;
    add(label(u"short", 120, 120)); // 5 characters
    auto firstText = add(label(u"A red book on the table", 120, 140));
    firstText->font = platform::FontAttributes{12.0, "Helvetica", "Helvetica"};
    add(label(u"line one\nline two", 120, 160));
    add(label(std::u16string(141, u'a'), 120, 180));
    add(SimNode::text("AXStaticText", u"a tall text", {120, 200, 88, 60}));
    add(SimNode::text("AXStaticText", u"a low text", {120, 220, 80, 4}));
    add(label(u"e\u0301e\u0301e\u0301e\u0301", 120, 240)); // 8 code units, 4 characters
    for (int i = 0; i < 70; ++i)
        add(label(u"one more line", 120, 260 + i));

    scanner.scan(*glossary);

    // Only the 23-character sentence and the "one more line" labels qualify, 71 texts in all, and
    // the list stops at 60. Being too short, too long, too tall, too low or on two lines rules out
    // the rest. Length is counted in characters, so the accented text has 4 and is too short.
    ASSERT_EQ(scanner.texts.size(), 60u);
    EXPECT_EQ(scanner.texts[0].text, u"A red book on the table");
    EXPECT_EQ(scanner.texts[0].rect, (Rect{120, 140, 23 * 8, 16}));
    EXPECT_EQ(scanner.texts[0].style.size, 12.0);
    EXPECT_EQ(scanner.texts[1].text, u"one more line");

    // A new scan starts the list afresh.
    scanner.scan(*glossary);
    EXPECT_EQ(scanner.texts.size(), 60u);
    scanner.collectTexts = false;
    scanner.scan(*glossary);
    // A scan with collecting switched off empties the list, whereas a skipped application leaves
    // it as it was.
    EXPECT_TRUE(scanner.texts.empty());
}

TEST_F(ScannerTest, SkipsTextsOverFiveThousandCharacters) {
    std::u16string fiveThousand;
    // Four units per round give exactly 5000, which is still read; the extra x in the second label
    // makes 5001, which is not.
    while (fiveThousand.size() < 5000)
        fiveThousand += u"red ";
    add(label(fiveThousand, 120, 140));
    add(label(fiveThousand + u"x", 120, 160));
    std::u16string accents = u"red ";
    for (int i = 0; i < 2500; ++i)
        accents += u"e\u0301"; // 5004 code units, 2504 characters
    add(label(accents, 120, 180));

    auto found = scanner.scan(*glossary);
    EXPECT_EQ(scanner.stats.texts, 2);
    // 5000 / 4 = 1250 matches from the first label and one from the accented label, whose length
    // is judged by characters and not code units.
    EXPECT_EQ(found.size(), 1251u);
}

TEST_F(ScannerTest, StyleReadsSizeWeightAndColour) {
    struct Case {
        std::optional<platform::FontAttributes> font;
        bool styled;
        std::optional<double> size;
        bool bold;
    };
    using F = platform::FontAttributes;
    // Weight is looked for in the two font names joined with nothing between them: "Avenir Semi"
    // and "bold" give "Semibold". The lower-case "bold" and "semibold" do not match.
    const Case cases[] = {
        {F{13.0, "Helvetica-Bold", std::nullopt}, true, 13.0, true},
        {F{13.0, "SFPro", "SF Pro Semibold"}, true, 13.0, true},
        {F{std::nullopt, "Arial Black", std::nullopt}, true, std::nullopt, true},
        {F{13.0, "Avenir-Heavy", "Avenir"}, true, 13.0, true},
        {F{13.0, "Avenir-bold", "semibold"}, true, 13.0, false}, // case matters
        {F{13.0, "Avenir Semi", "bold"}, true, 13.0, true},      // across the join
        {F{13.0, "Helvetica", "Helvetica"}, true, 13.0, false},
        {std::nullopt, true, std::nullopt, false},
        {F{13.0, "Helvetica-Bold", std::nullopt}, false, std::nullopt, false}, // read fails
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto node = add(label(u"red", 120, 120 + 20 * double(i)));
        node->font = cases[i].font;
        // False makes the style read fail: size and colour stay empty and bold false, but the word
        // is still reported. A missing font alone still leaves the colour.
        node->styled = cases[i].styled;
        node->foreground = platform::Colour{0, 0, 1, 1};
    }
    auto found = scanner.scan(*glossary);
    ASSERT_EQ(found.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(found[i].style.size, cases[i].size) << i;
        EXPECT_EQ(found[i].style.bold, cases[i].bold) << i;
        EXPECT_EQ(found[i].style.color.has_value(), cases[i].styled) << i;
    }
}

// Applications report points; a screen of 96 dots per inch draws a 24-point
// title 32 units high, and that is the size the overlay must match. A
// resolution the desktop cannot tell sensibly leaves the points as they are.
TEST_F(ScannerTest, TextSizesAreInScreenUnits) {
    // Size is points × dpi / 72: 24 × 96 / 72 = 32 and 24 × 144 / 72 = 48. At 72 the two units
    // coincide.
    const std::pair<double, double> cases[] = {{96, 32}, {144, 48}, {72, 24}, {0, 24}, {NAN, 24}};
    auto title = add(label(u"red book", 120, 140));
    title->font = platform::FontAttributes{24.0, "DejaVu Sans Bold", std::nullopt};
    scanner.collectTexts = true;
    for (auto [dpi, size] : cases) {
        ax.setDotsPerInch(dpi);
        auto found = scanner.scan(*glossary);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].style.size, size) << dpi;
        ASSERT_EQ(scanner.texts.size(), 1u);
        // Collected texts go through the same conversion as words, so both must show the scaled
        // size.
        EXPECT_EQ(scanner.texts[0].style.size, size) << dpi;
    }
}

TEST_F(ScannerTest, MarksUnreadableMatches) {
    add(label(u"I have a book", 120, 140));
    auto found = scanner.scan(*glossary);
    ASSERT_EQ(ens(found), (std::vector<std::string>{"I", "book"}));
    // An unreadable match stays in the result and is only flagged. The flag belongs to the match,
    // not the text: book in the same label is readable.
    EXPECT_FALSE(found[0].readable);
    EXPECT_TRUE(found[1].readable);
}

TEST_F(ScannerTest, AnUnresponsiveApplicationGivesNothing) {
    add(label(u"red book", 120, 140));
    // Registers the same pid and window again, now as not responding, so the label exists but no
    // read of it succeeds.
    ax.addApplication({"com.example.notes", appPid, window, false});
    EXPECT_TRUE(scanner.scan(*glossary).empty());
    EXPECT_FALSE(scanner.front);
}

} // namespace
} // namespace tesk
