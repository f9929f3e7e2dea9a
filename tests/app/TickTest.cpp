/*
 * Drives a simulated desktop through the app's repeated screen reads and checks what reaches the
 * overlay, the page's scripts, the settings and the log. A test puts text on the screen, posts a
 * message naming the words to draw, then moves the simulated clock or runs queued work before it
 * looks at the result. The fixture launches the desk before each test, and its helpers turn the
 * app's state into plain lists to compare. Expected keys follow a grid: lines start at x 120 and y
 * 140, 20 apart, with 8 per character, so "cat" at index 4 of the first line is cat@152,140.
 */
#include "Desk.h"

#include <cctype>

namespace tesk::test {
namespace {

using platform::InputKind;

// Whether `text` is `pattern` with each '#' standing for one or more digits;
// the digits go to `numbers`.
bool matches(const std::string& text, const std::string& pattern,
             std::vector<long long>* numbers = nullptr) {
    std::size_t t = 0;
    for (char p : pattern) {
        if (p == '#') {
            std::size_t start = t;
            // Takes as many digits as it can, so a pattern must not put a literal digit straight
            // after '#': nothing would be left for it to match.
            while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t])))
                ++t;
            if (t == start) return false;
            // Digits are added as they are met, so a match that fails further on still leaves them
            // in `numbers`. The vector is not cleared first, and std::stoll throws if the number
            // does not fit a long long.
            if (numbers) numbers->push_back(std::stoll(text.substr(start, t - start)));
        } else {
            if (t >= text.size() || text[t] != p) return false;
            ++t;
        }
    }
    // Text left over after the pattern ends is a mismatch, so the pattern must cover the whole
    // string.
    return t == text.size();
}

class TickTest : public ::testing::Test {
protected:
    void SetUp() override { desk.launchReturning(); }
    app::AppDelegate& app() { return *desk.app; }
    // Posts the word list the way the page would, with readings copied from the app's own
    // glossary. Each word must be a glossary key, because the entry is used without a check. A
    // name in `fresh` matters only if it is in `words` too.
    void learn(std::vector<std::string> words, std::vector<std::string> fresh = {}) {
        json list = json::array();
        for (auto& w : words) {
            auto* e = app().view().glossary.byKey(w);
            list.push_back({{"en", e->en},
                            {"zh", e->zh},
                            {"py", e->py},
                            {"yue", e->yue},
                            {"jy", e->jy},
                            {"isNew", std::find(fresh.begin(), fresh.end(), w) != fresh.end()}});
        }
        desk.post({{"type", "words"}, {"words", list}});
    }
    std::vector<std::string> drawn() {
        std::vector<std::string> keys;
        for (auto& s : app().view().overlay->shown())
            keys.push_back(s.found.key);
        // Sorted so that expectations do not depend on the order in which the overlay holds its
        // ticks.
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // Media times of the reads while time moves on by `seconds`.
    std::vector<double> readsDuring(double seconds) {
        std::vector<double> reads;
        // Starts from the last read already made, so that one is not reported. A read is noticed
        // by its changed media time, at most one for each 0.25 s step.
        double last = app().view().state.pace.lastScan;
        // The small margin keeps rounding in the sum from adding a step: 12 s gives 48 steps.
        for (double t = 0; t < seconds - 1e-9; t += 0.25) {
            desk.loop.advance(0.25);
            if (app().view().state.pace.lastScan != last)
                reads.push_back(last = app().view().state.pace.lastScan);
        }
        return reads;
    }
    static std::vector<double> gaps(const std::vector<double>& times) {
        std::vector<double> out;
        // Starting at 1 makes an empty list or a single time give no gaps; n times give n - 1.
        for (std::size_t i = 1; i < times.size(); ++i)
            out.push_back(times[i] - times[i - 1]);
        return out;
    }

    Desk desk;
};

TEST_F(TickTest, DrawsExactlyTheLearnersWords) {
    desk.showText({u"the cat and the dog", u"red water"});
    learn({"cat", "water"});
    EXPECT_EQ(drawn(), (std::vector<std::string>{"cat@152,140", "water@152,160"}));
    desk.post({{"type", "words"}, {"every", true}});
    EXPECT_EQ(drawn().size(), 4u); // every glossary word: cat, dog, red, water
    // A words message with neither a list nor `every` replaces the earlier choice, so nothing is
    // left to draw.
    desk.post({{"type", "words"}});
    EXPECT_TRUE(drawn().empty());
}

TEST_F(TickTest, WordsFromPicturesFillOnlyWhereTheScannerFoundNone) {
    desk.showText({u"the cat"}); // cat at 152,140, 24 × 16; the window at 100,100, 800 × 600
    desk.post({{"type", "words"}, {"every", true}});
    // One recognised word per line; boxes are fractions of the window with
    // the origin at the bottom left.
    auto line = [](std::u16string word, double x, double y, double w, double h) {
        platform::RecognisedText text;
        text.string = word;
        text.confidence = 0.9;
        // The single piece spans the whole word, counted in UTF-16 units, and carries its box.
        text.pieces = {{0, int(word.size()), Rect{x, y, w, h}}};
        return platform::Observation{{text}};
    };
    // The y axis is flipped on the way to the screen. For "tree", x is 100 + 0.375 × 800 = 400 and
    // y is 100 + (1 - 0.59375 - 0.03125) × 600 = 325. "house" begins inside the box of "tree", yet
    // both are drawn: only a word found by the scanner keeps a recognised one out.
    desk.recognition.setResult(std::vector<platform::Observation>{
        line(u"dog", 0.0625, 0.90625, 0.03125, 0.03125),      // 150,137.5: over the scanner's cat
        line(u"tree", 0.375, 0.59375, 0.0625, 0.03125),       // 400,325: alone
        line(u"house", 0.40625, 0.578125, 0.0625, 0.03125)}); // 425,334.375: over tree only
    // The frame has to be the one the fractions above were worked out for, and 900 is the process
    // that owns the text in front.
    desk.capture.addWindow({7, 900, {100, 100, 800, 600}, true});
    // Reads that find almost no text make the application one that is read
    // from pictures; wakes from another application leave the reader's
    // pictures alone (input would drop them).
    auto readOnce = [&] {
        desk.workspace->activateOther();
        desk.loop.advance(0.25);
        desk.loop.runUntilIdle();
    };
    for (int i = 0; i < 12; ++i)
        readOnce();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"cat@152,140", "house@425,334", "tree@400,325"}));

    // Turning the setting off takes effect with the next read: the words from pictures go and the
    // scanner's own word stays.
    desk.settings.set("readScreens", false);
    readOnce();
    EXPECT_EQ(drawn(), std::vector<std::string>{"cat@152,140"});
}

TEST(TickSignature, TheNumberOfTextsReadAloneChangesTheSignature) {
    Found a;
    a.key = "cat@1,2";
    auto base = app::AppDelegate::signature({a}, 3, 10);
    EXPECT_EQ(app::AppDelegate::signature({a}, 3, 10), base);
    EXPECT_NE(app::AppDelegate::signature({a}, 3, 11), base);
    EXPECT_NE(app::AppDelegate::signature({a}, 4, 10), base);
    // Same word, moved by one: the position is part of the key, so a tick that moves must change
    // the signature as well.
    a.key = "cat@1,3";
    EXPECT_NE(app::AppDelegate::signature({a}, 3, 10), base);
}

TEST_F(TickTest, PauseClearsEveryTickAndReadsNothing) {
    desk.showText({u"the cat"});
    learn({"cat"});
    ASSERT_EQ(drawn().size(), 1u);
    ASSERT_TRUE(desk.statusBar.choose("Pause"));
    EXPECT_TRUE(drawn().empty());
    // Taken after the pause, so any later change would come from a tick that ran while paused.
    auto lastTick = app().view().state.lastTick;
    auto lastScan = app().view().state.pace.lastScan;
    desk.input.send(InputKind::keyDown);
    desk.loop.advance(0.25);
    EXPECT_TRUE(drawn().empty());
    // Longer than the slowest gap of 2 s, so a read going by the pace would have shown up as well
    // as one woken by the key press.
    desk.loop.advance(3);
    EXPECT_EQ(app().view().state.lastTick, lastTick);
    EXPECT_EQ(app().view().state.pace.lastScan, lastScan);
    EXPECT_TRUE(drawn().empty());
    ASSERT_TRUE(desk.statusBar.choose("Resume"));
    desk.loop.advance(0.25);
    EXPECT_EQ(drawn().size(), 1u);
}

// The screen is read off the main thread: a tick only starts the read, no
// second read starts while one runs, and what comes back is drawn only when
// the program still reads the screen.
TEST_F(TickTest, AReadInTheBackgroundFinishesItsTick) {
    desk.showText({u"the cat"});
    learn({"cat", "dog"});
    ASSERT_EQ(drawn(), (std::vector<std::string>{"cat@152,140"}));
    // Runs the held reads, and the steps they post, to the end.
    auto finishReads = [&] {
        // Repeats because a finished read may post steps that start more background work, which is
        // held in its turn.
        while (desk.loop.heldBackgroundCount() > 0) {
            desk.loop.releaseBackground();
            desk.loop.runUntilIdle();
        }
    };
    desk.loop.holdBackground(true);
    desk.showText({u"the dog"}, 901, "org.example.Other");
    desk.input.send(InputKind::keyDown);
    desk.loop.advance(0.25);
    EXPECT_EQ(desk.loop.heldBackgroundCount(), 1u);
    // The old application's tick stays until the new read comes back, since a tick that only
    // starts a read has nothing new to draw.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"cat@152,140"}));
    desk.input.send(InputKind::keyDown);
    desk.loop.advance(1);
    EXPECT_EQ(desk.loop.heldBackgroundCount(), 1u);
    finishReads();
    EXPECT_EQ(drawn(), (std::vector<std::string>{"dog@152,140"}));

    // Paused, or no longer trusted, while a read runs: nothing is drawn.
    struct Case {
        const char* what;
        // Both return void, as a lambda with ASSERT_TRUE in it must. A failed ASSERT_TRUE leaves
        // the lambda only, not the test.
        std::function<void()> interrupt, undo;
    };
    for (const Case& c :
         {Case{"pause", [&] { ASSERT_TRUE(desk.statusBar.choose("Pause")); },
               [&] { ASSERT_TRUE(desk.statusBar.choose("Resume")); }},
          Case{"trust", [&] { desk.ax.setTrusted(false); }, [&] { desk.ax.setTrusted(true); }}}) {
        SCOPED_TRACE(c.what);
        // Each case gets an application identifier of its own, made from its name.
        desk.showText({u"the cat and the dog"}, 902, std::string("org.example.") + c.what);
        desk.input.send(InputKind::keyDown);
        desk.loop.advance(0.25);
        // Without a read under way here the interruption would hit nothing, and the empty overlay
        // below would prove nothing.
        ASSERT_EQ(desk.loop.heldBackgroundCount(), 1u);
        c.interrupt();
        finishReads();
        EXPECT_TRUE(drawn().empty());
        // Puts the program back to work, so this case can show that drawing resumes and the next
        // one starts from a running state.
        c.undo();
        desk.input.send(InputKind::keyDown);
        desk.loop.advance(0.25);
        finishReads();
        EXPECT_EQ(drawn(), (std::vector<std::string>{"cat@152,140", "dog@248,140"}));
    }
}

// The application in front tells of new text: read at once, whatever the
// pace; another application's news change nothing.
TEST_F(TickTest, NewTextInTheFrontApplicationIsReadAtOnce) {
    desk.showText({u"the cat"});
    learn({"cat", "dog"});
    // A still screen brings the pace down to its slowest, so the quick read further on can be told
    // from a regular one.
    desk.loop.advance(10);
    ASSERT_EQ(app().view().state.pace.every, app::ScanPace::slowest);
    desk.showText({u"the dog"});
    desk.ax.textChanged(901);
    desk.loop.runUntilIdle();
    EXPECT_EQ(app().view().state.pace.every, app::ScanPace::slowest);
    desk.ax.textChanged(900);
    // Only 0.25 s passes, an eighth of the slowest gap, so the notice and not the pace accounts
    // for the read.
    desk.loop.advance(0.25);
    EXPECT_EQ(drawn(), (std::vector<std::string>{"dog@152,140"}));
}

TEST_F(TickTest, WithoutTrustTheOverlayIsClearedButThePaceKept) {
    desk.showText({u"the cat"});
    learn({"cat"});
    ASSERT_EQ(drawn().size(), 1u);
    desk.loop.advance(10);
    auto every = app().view().state.pace.every;
    desk.ax.setTrusted(false);
    // Twice the slowest gap, which leaves room for a tick to notice the lost trust and clear the
    // overlay.
    desk.loop.advance(4);
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(app().view().state.pace.every, every);
}

TEST_F(TickTest, PaceSlowsOnAStillScreenAndSnapsBackOnInput) {
    desk.showText({u"the cat"});
    learn({"cat"});
    // Lets the pace slow down before the text changes, so the gaps below show the change itself
    // bringing it back to 0.25 s.
    desk.loop.advance(5);
    desk.showText({u"the cat", u"a changed screen"});
    // The change may wait up to 2 s for a regular read; the five gaps then take 0.25 + 0.5 + 1 + 2
    // + 2 = 5.75 s, so 12 s is enough.
    auto reads = readsDuring(12);
    auto g = gaps(reads);
    // Must hold before the first five gaps are copied, or the range would run past the end.
    ASSERT_GE(g.size(), 5u);
    // The gap doubles with each read of an unchanged screen up to 2 s. Exact comparison works
    // because these values have exact binary forms.
    EXPECT_EQ(std::vector<double>(g.begin(), g.begin() + 5),
              (std::vector<double>{0.25, 0.5, 1.0, 2.0, 2.0}));
    EXPECT_EQ(app().view().state.pace.every, 2.0);

    // Input: every tick in the next 1.5 s reads.
    desk.input.send(InputKind::scrollWheel);
    // The pace changes as soon as the input arrives, before any time passes.
    EXPECT_EQ(app().view().state.pace.every, 0.25);
    reads = readsDuring(1.5);
    EXPECT_EQ(gaps(reads), (std::vector<double>(reads.size() - 1, 0.25)));
    // 1.5 s holds six steps of 0.25 s, so five reads allow for one step without a read.
    EXPECT_GE(reads.size(), 5u);

    // Another application in front is a wake too.
    desk.loop.advance(10);
    desk.workspace->activateOther();
    EXPECT_EQ(app().view().state.pace.every, 0.25);
}

TEST_F(TickTest, NewWordsAreAnnouncedOncePerAppearance) {
    desk.showText({u"the cat and the cat"});
    learn({"cat", "dog"}, {"cat", "dog"});
    auto newScripts = [&] {
        std::vector<std::string> out;
        for (auto& s : desk.newScripts())
            if (s.rfind("TeskBrain.newOnScreen(", 0) == 0) out.push_back(s);
        return out;
    };
    // "cat" is on the screen twice but is named once.
    EXPECT_EQ(newScripts(), std::vector<std::string>{"TeskBrain.newOnScreen([\"cat\"])"});
    EXPECT_EQ(app().view().state.newOnScreen, std::vector<std::string>{"cat"});
    desk.input.send(InputKind::keyDown);
    desk.loop.advance(1);
    EXPECT_TRUE(newScripts().empty());
    desk.showText({u"nothing here"});
    desk.loop.advance(0.5);
    // Once its word has left the screen the list is empty, which is what lets "cat" be announced
    // again below.
    EXPECT_TRUE(app().view().state.newOnScreen.empty());
    desk.showText({u"a dog and a cat"});
    desk.loop.advance(0.5);
    auto scripts = newScripts();
    ASSERT_EQ(scripts.size(), 1u);
    // The prefix up to and including the bracket is 22 characters; taking 23 off the length also
    // drops the closing bracket, leaving bare JSON.
    auto list = json::parse(scripts[0].substr(22, scripts[0].size() - 23));
    std::set<std::string> words(list.begin(), list.end());
    EXPECT_EQ(words, (std::set<std::string>{"cat", "dog"}));
    for (auto& s : app().view().overlay->shown())
        EXPECT_TRUE(s.found.isNew);
}

TEST_F(TickTest, SenseQuestionsGoToThePageOnce) {
    desk.showText({u"nothing"});
    // The quotes inside the text check that it is escaped on its way into the script.
    desk.handedGlossary->pending.push_back({u"the \"bank\"", {{{4, 10}}}});
    desk.input.send(InputKind::keyDown);
    desk.loop.advance(0.25);
    std::vector<std::string> asks;
    for (auto& s : desk.newScripts())
        if (s.rfind("TeskBrain.askSenses(", 0) == 0) asks.push_back(s);
    ASSERT_EQ(asks.size(), 1u);
    // Parsed before comparing, so spacing and key order in the script do not matter. The prefix is
    // 20 characters, and the closing bracket goes too.
    EXPECT_EQ(json::parse(asks[0].substr(20, asks[0].size() - 21)),
              json::parse(R"([{"text": "the \"bank\"", "words": [[4, 10]]}])"));
    EXPECT_TRUE(app().view().glossary.pending.empty());
}

TEST_F(TickTest, SentencesAreOfferedOnceAndDrawnOverTheirWords) {
    desk.showText({u"the cat sat", u"a red book"});
    desk.post({{"type", "words"},
               {"words",
                {{{"en", "red"}, {"zh", "红"}, {"yue", "紅"}},
                 {{"en", "book"}, {"zh", "书"}, {"yue", "書"}},
                 {{"en", "cat"}, {"zh", "猫"}, {"yue", "貓"}}}},
               {"sentences", true}});
    std::vector<std::string> offers;
    for (auto& s : desk.newScripts())
        if (s.rfind("TeskBrain.askSentences(", 0) == 0) offers.push_back(s);
    ASSERT_EQ(offers.size(), 1u);
    // A line is offered with the line above it as "before"; the first line has none.
    EXPECT_EQ(json::parse(offers[0].substr(23, offers[0].size() - 24)),
              json::parse(
                  R"([{"text": "the cat sat"}, {"text": "a red book", "before": "the cat sat"}])"));

    desk.post({{"type", "sentences"},
               {"results",
                {{{"text", "a red book"},
                  {"parts",
                   {{{"text", "一本"}, {"roman", "jat1 bun2"}},
                    {{"text", "紅書"}, {"roman", "hung4 syu1"}}}}}}}});
    // The sentence replaces "red" and "book", which lie under it, while "cat" stays because no
    // result came for its line.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"cat@152,140", "s:a red book@120,160"}));
    Found sentence;
    for (auto& s : app().view().overlay->shown())
        if (s.found.key.rfind("s:", 0) == 0) sentence = s.found;
    EXPECT_EQ(sentence.entry.en, "sentence:a red book");
    EXPECT_EQ(sentence.entry.yue, "一本紅書");
    EXPECT_EQ(sentence.entry.zh, "一本紅書");
    // The whole line: 10 characters at 8 each make 80.
    EXPECT_EQ(sentence.rect, (Rect{120, 160, 80, 16}));
    ASSERT_TRUE(sentence.syllables);
    // Two parts of two characters, each character paired with one syllable of the romanisation.
    EXPECT_EQ(sentence.syllables->size(), 4u);
    EXPECT_EQ((*sentence.syllables)[0].character, "一");
    EXPECT_EQ((*sentence.syllables)[3].character, "書");
    // Sentences are not counted as words met.
    for (auto& word : app().view().state.teskedToday)
        EXPECT_EQ(word.rfind("sentence:", 0), std::string::npos);
    // Offered texts are not offered again.
    desk.input.send(InputKind::keyDown);
    // The text is still on the screen and the input makes the app read it again, so a repeated
    // offer would show here.
    desk.loop.advance(1);
    for (auto& s : desk.newScripts())
        EXPECT_NE(s.rfind("TeskBrain.askSentences(", 0), 0u);

    // Without a word list, sentences are still drawn.
    desk.post({{"type", "words"}, {"sentences", true}});
    // The sentence received earlier is kept across the new message; "cat" goes because its list is
    // gone.
    EXPECT_EQ(drawn(), std::vector<std::string>{"s:a red book@120,160"});
}

TEST_F(TickTest, ExposureIsReportedEvery30Seconds) {
    desk.showText({u"the cat", u"a dog"});
    learn({"cat"});
    auto screenScripts = [&] {
        std::vector<std::string> out;
        for (auto& s : desk.newScripts())
            if (s.rfind("TeskBrain.screen(", 0) == 0) out.push_back(s);
        return out;
    };
    desk.loop.advance(29);
    EXPECT_TRUE(screenScripts().empty());
    desk.loop.advance(3);
    auto scripts = screenScripts();
    ASSERT_EQ(scripts.size(), 1u);
    // The seen words come in no particular order.
    auto form = [](const std::string& seen) {
        return "TeskBrain.screen({ms: #, seen: " + seen +
               ", found: 2, shown: 1, shownNew: 0, shownWords: [\"cat\"]})";
    };
    std::vector<long long> ms;
    // If the first order fails, its captured time stays in `ms` and the second try adds the same
    // number again. ms[0] is right either way, because the time comes before the words.
    ASSERT_TRUE(matches(scripts[0], form("[\"cat\",\"dog\"]"), &ms) ||
                matches(scripts[0], form("[\"dog\",\"cat\"]"), &ms))
        << scripts[0];
    EXPECT_GE(ms[0], 30000);
    EXPECT_LE(ms[0], 32000);

    // A gap of 5 s or more between reads adds no time.
    desk.settings.set("on", false);
    desk.loop.advance(10);
    desk.settings.set("on", true);
    desk.loop.advance(30);
    scripts = screenScripts();
    ASSERT_EQ(scripts.size(), 1u);
    // Needed because `matches` appends: without it ms[0] would still be the first report's time.
    ms.clear();
    ASSERT_TRUE(matches(scripts[0], form("[\"cat\",\"dog\"]"), &ms) ||
                matches(scripts[0], form("[\"dog\",\"cat\"]"), &ms))
        << scripts[0];
    // A report arrives although less than 30 s was counted, so the wait between reports includes
    // the 10 s switched off and the reported time does not.
    EXPECT_LT(ms[0], 30000);
}

TEST_F(TickTest, TheDaysCountRollsOverAtMidnight) {
    using namespace std::chrono;
    // 2026-03-02 23:59:50 in a zone one hour east of UTC.
    Desk late;
    // The fixture's desk is already launched, so a second one is used: the clock and the stored
    // words must be in place before launch.
    late.settings.set("welcomed", true);
    // 1772495990 is 23:59:50 read as UTC; taking off 3600 gives the instant at which a clock one
    // hour ahead shows that time.
    late.loop.setWallClock(system_clock::time_point(seconds(1772495990 - 3600)), 3600);
    late.settings.set("tesked:2026-03-02", json::array({"tree"}));
    late.launch();
    late.showText({u"the cat"});
    late.post({{"type", "words"}, {"words", {{{"en", "cat"}, {"zh", "猫"}, {"yue", "貓"}}}}});
    EXPECT_EQ(late.app->view().state.teskedToday, (std::set<std::string>{"cat", "tree"}));
    // The word met now joins the one stored earlier that day instead of replacing the list.
    EXPECT_EQ(late.settings.value("tesked:2026-03-02"), json::array({"cat", "tree"}));
    EXPECT_EQ(late.program.badge(), "2");
    EXPECT_EQ(late.statusBar.title(), "粵 2");
    // Ten seconds are left before midnight, so this crosses it.
    late.loop.advance(15);
    EXPECT_FALSE(late.settings.value("tesked:2026-03-02"));
    // "cat" is still on the screen and counts again for the new day; "tree" belonged to the old
    // one and is not carried over.
    EXPECT_EQ(late.settings.value("tesked:2026-03-03"), json::array({"cat"}));
    EXPECT_EQ(late.app->view().state.teskedDay, "2026-03-03");
    EXPECT_EQ(late.statusBar.toolTip(), "Tesk: 1 word tesked today");
    // A browser's words for another day change nothing.
    late.app->view().bridge.tesked("2026-03-02", {"dog"});
    EXPECT_EQ(late.app->view().state.teskedToday, (std::set<std::string>{"cat"}));
}

TEST_F(TickTest, PaceLogLineOnlyWithDebugPace) {
    desk.showText({u"the cat"});
    learn({"cat"});
    // Longer than the minute a line covers, so one would have appeared had the setting not
    // mattered.
    desk.loop.advance(65);
    EXPECT_EQ(std::count_if(desk.logs.begin(), desk.logs.end(),
                            [](auto& l) { return l.rfind("screen reads:", 0) == 0; }),
              0);
    desk.settings.set("debugPace", true);
    desk.loop.advance(61);
    std::vector<std::string> lines;
    for (auto& l : desk.logs)
        if (l.rfind("screen reads:", 0) == 0) lines.push_back(l);
    // The whole log is searched, and it held no such line before the setting was turned on, so
    // this one comes from the last 61 s.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        matches(lines[0], "screen reads: # in a minute, 0 wake-ups, last read # ms, every 2.0 s"))
        << lines[0];
}

} // namespace
} // namespace tesk::test
