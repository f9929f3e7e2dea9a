/*
 * Exercises the glossary from lookup to loading: which entry wins a shared key, how the learner's
 * list changes what find shows, which shown pronouns count as unreadable, and what load keeps or
 * reports. Most tests take the fixture glossary, give it a list with setWords and then read a text
 * with find. A second setWords replaces the first one's words, so the order of these calls decides
 * each expected result.
 */
#include "FixtureGlossary.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>

namespace tesk {
namespace {

using test::ens;

TEST(Glossary, LaterEntriesWinKeyCollisions) {
    // byKey goes by exact spelling, so the third entry replaces the first under "Bank" and leaves
    // "bank" alone. builtIn ignores case: all three entries meet under "bank", where the third
    // wins, while "banks" comes from the aliases of the first two, where the second wins. No entry
    // is dropped for losing a key.
    Glossary g({test::entry("Bank", "银行", "", {"banks"}),
                test::entry("bank", "岸", "", {"BANKS"}), test::entry("Bank", "库")});
    EXPECT_EQ(g.byKey("Bank")->zh, "库");
    EXPECT_EQ(g.byKey("bank")->zh, "岸");
    EXPECT_EQ(g.builtIn("bank")->zh, "库");
    EXPECT_EQ(g.builtIn("banks")->zh, "岸");
    EXPECT_EQ(g.entries().size(), 3u);
}

TEST(Glossary, LearnersWordsSplitIntoGlossaryAndOwnWords) {
    auto g = test::fixtureGlossary(false);
    // The empty alias is there on purpose: it must not turn the empty string into an own word.
    Entry flatWhite = test::entry("flat white", "澳白", "", {"flat whites", ""});
    g->setWords({test::entry("coffee", "x"), flatWhite}, {"flat white"}, false);
    EXPECT_EQ(g->yours, (std::unordered_set<std::string>{"coffee", "flat white"}));
    EXPECT_EQ(g->fresh, (std::unordered_set<std::string>{"flat white"}));
    EXPECT_TRUE(g->ownWord("flat white"));
    EXPECT_TRUE(g->ownWord("flat whites"));
    EXPECT_FALSE(g->ownWord("coffee"));
    EXPECT_FALSE(g->ownWord(""));

    std::u16string text = u"Two Flat Whites and a coffee, a FLAT WHITE.";
    auto found = g->find(text);
    EXPECT_EQ(ens(found), (std::vector<std::string>{"flat white", "coffee", "flat white"}));
    // "Two " takes four code units and "Flat Whites" eleven. The shorter key "flat white" would
    // also start here, but the longer alias is taken.
    EXPECT_EQ(found[0].range, (TextRange{4, 11})); // longest key first
    EXPECT_EQ(found[1].entry->zh, "咖啡");         // the glossary's own entry, with sense choice
    for (auto& f : found)
        EXPECT_TRUE(g->eligible(*f.entry));
    // The glossary has "friend", but the learner's list does not, and the last argument of
    // setWords was false, so the entry is not eligible.
    EXPECT_FALSE(g->eligible(*g->byKey("friend")));

    g->setWords({}, {}, false);
    EXPECT_FALSE(g->hasOwnWordPattern());
    EXPECT_TRUE(g->yours.empty());
}

TEST(Glossary, OwnWordsWinOverlapsAndResultsStaySorted) {
    auto g = test::fixtureGlossary();
    g->setWords({test::entry("new york", "纽约"), test::entry("York coffee", "y")}, {}, true);
    // Both own words claim "york". "new york" starts first and takes it, so "York coffee" cannot
    // match, and "coffee" is shown as the glossary's own word. The last "new" stands alone and is
    // shown as itself.
    auto found = g->find(u"happy in new york coffee new");
    EXPECT_EQ(ens(found), (std::vector<std::string>{"happy", "new york", "coffee", "new"}));
    for (std::size_t i = 1; i < found.size(); ++i) {
        EXPECT_LE(found[i - 1].range.end(), found[i].range.location);
    }
}

TEST(Glossary, OwnWordsFollowTheLearnersListAsItChanges) {
    // Own words begin where a key's first run does, whether or not the
    // glossary has that run as a word of its own; a new list forgets the
    // old one's runs and leaves the glossary's words as they were.
    auto g = test::fixtureGlossary();
    const std::u16string text = u"Sourdough bread in new york, York coffee.";
    g->setWords({test::entry("sourdough bread", "酸种面包"), test::entry("new york", "纽约")}, {},
                true);
    EXPECT_EQ(ens(g->find(text)),
              (std::vector<std::string>{"sourdough bread", "new york", "coffee"}));
    EXPECT_EQ(g->builtIn("sourdough"), nullptr);

    g->setWords({test::entry("York coffee", "y")}, {}, true);
    EXPECT_EQ(ens(g->find(text)), (std::vector<std::string>{"new", "York coffee"}));

    g->setWords({}, {}, true);
    EXPECT_EQ(ens(g->find(text)), (std::vector<std::string>{"new", "coffee"}));
    EXPECT_EQ(g->builtIn("new")->en, "new");
}

TEST(Glossary, ShortTextsHaveNoWords) {
    auto g = test::fixtureGlossary();
    g->setWords({test::entry("x", "叉")}, {}, true);
    // Length is counted in characters, not code units: the emoji, the letter with its combining
    // accent and the line ending are two units each but one character, so find returns nothing.
    // With a space added, "x " has two characters and its own word is found.
    for (std::u16string text : {u"", u"x", u"I", u"😀", u"e\u0301", u"\r\n"}) {
        EXPECT_TRUE(g->find(text).empty()) << toUtf8(text);
    }
    EXPECT_EQ(g->find(u"x ").size(), 1u);
}

TEST(Glossary, UnreadablePronounsBeforeAuxiliaries) {
    auto g = test::fixtureGlossary(false);
    g->setWords({*g->byKey("I"), *g->byKey("you")}, {}, false);
    EntryRef i = g->byKey("I");
    EntryRef you = g->byKey("you");
    struct Case {
        std::u16string text;
        WordMatches found;
        std::unordered_set<int> unreadable;
    } cases[] = {
        {u"I can't see", {{{0, 1}, i}}, {0}},
        {u"I’ll go", {{{0, 1}, i}}, {}},
        {u"I, can", {{{0, 1}, i}}, {}},
        {u"I love", {{{0, 1}, i}}, {}},
        {u"I have a car", {{{0, 1}, i}}, {0}},
        {u"I have a car", {{{0, 1}, i}, {{2, 4}, g->byKey("have")}}, {0}},
        {u"you HAVE", {{{0, 3}, you}}, {0}},
        {u"you", {{{0, 3}, you}}, {}},
    };
    for (auto& c : cases)
        EXPECT_EQ(g->unreadable(c.text, c.found), c.unreadable) << toUtf8(c.text);

    // "have" eligible and found: the pronoun reads fine.
    g->every = true;
    std::u16string text = u"I have a car";
    auto found = g->find(text);
    EXPECT_EQ(ens(found), (std::vector<std::string>{"I", "have", "car"}));
    EXPECT_TRUE(g->unreadable(text, found).empty());
    g->every = false;
    // With the list empty and every off, the pronoun itself is no longer eligible, so nothing is
    // reported even before "can't".
    g->yours.clear();
    EXPECT_TRUE(g->unreadable(u"I can't see", {{{0, 1}, i}}).empty());
}

// A long text with a pronoun before an auxiliary in every clause: the check
// looks each one's next word up among the shown words at once, never
// walking all of them again (which took minutes here).
TEST(Glossary, UnreadableStaysLinearOnLongTexts) {
    auto g = test::fixtureGlossary();
    std::u16string text;
    std::vector<WordMatch> found;
    for (int i = 0; i < 100000; ++i) {
        const int at = int(text.size());
        text += u"I can drink coffee. ";
        found.push_back({{at, 1}, g->byKey("I")});
        // In each 20-unit sentence "coffee" starts at unit 12: "I " takes 2, "can " 4 and "drink "
        // 6.
        found.push_back({{at + 12, 6}, g->byKey("coffee")});
    }
    const auto started = std::chrono::steady_clock::now();
    const auto unreadable = g->unreadable(text, WordMatches(found.data(), found.size()));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(unreadable.size(), 100000u);
    EXPECT_LT(took.count(), 10.0);
}

TEST(Glossary, LoadDropsEntriesWithoutChineseAndReportsProblems) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    auto dir = std::filesystem::temp_directory_path() /
               ("tesk-glossary-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "glossary.json";
    {
        // The inner block closes the stream, and so writes out its buffer, before load opens the
        // file.
        std::ofstream out(file);
        out << R"([{"en":"a","zh":"","py":"","yue":"甲","jy":"gaap3","aliases":[]},
                   {"en":"b","zh":"乙","py":"yǐ","yue":"乙","jy":"jyut3","aliases":[]}])";
    }
    auto loaded = Glossary::load(file);
    ASSERT_TRUE(loaded.glossary) << loaded.error;
    // The entry "a" has an empty zh and is left out without failing the load, although its yue is
    // filled. A missing zh key, as in the second file, fails the whole load instead.
    EXPECT_EQ(loaded.glossary->entries().size(), 1u);
    EXPECT_FALSE(loaded.glossary->builtIn("a"));
    {
        std::ofstream out(file);
        out << R"([{"en":"a"}])";
    }
    loaded = Glossary::load(file);
    EXPECT_FALSE(loaded.glossary);
    EXPECT_EQ(loaded.error, file.string() + ": entry 1 (\"a\"): key \"zh\" is missing");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tesk
