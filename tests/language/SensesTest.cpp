// The sense rules, seen through the glossary: each text is read and the
// entries shown for it are compared. The fixture glossary has the rules'
// nouns with measure words (day and year bare, friend general, book specific).

#include "language/Senses.h"
#include "FixtureGlossary.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

struct Case {
    std::u16string text;
    std::vector<std::string> shown;
};

void expectShown(const std::vector<Case>& cases) {
    auto g = test::fixtureGlossary();
    for (auto& c : cases)
        EXPECT_EQ(test::ens(g->find(c.text)), c.shown) << toUtf8(c.text);
}

TEST(Senses, Pronouns) {
    expectShown({
        {u"Thank you", {"thank you"}}, // the phrase claims "you"
        {u"thanks, bless you", {}},
        {u"see you later", {}},
        {u"see you at home", {"see", "you", "home"}},
        {u"I can", {}},
        {u"I love", {"I"}},
        {u"you are a friend", {"you", "friend"}},
        {u"you are happy", {"happy"}},
        {u"I have done", {}},
        {u"I have a car", {"I", "have", "car"}},
        {u"you know", {}},
        {u"you know him", {"you"}},
        {u"you guys", {}},
        {u"i see", {}}, // a lowercase i is never shown
    });
}

TEST(Senses, Counts) {
    expectShown({
        {u"three days", {"three", "day"}},
        {u"three books", {"book"}},
        {u"three o'clock", {"three"}},
        {u"a hundred people", {"a hundred", "people"}},
        {u"page two", {}},
        {u"one, two", {"one", "two"}},
        {u"two of them", {"two (of something)"}},
        {u"two days", {"two (of something)", "day"}},
        {u"two books", {"book"}},
        {u"two", {"two"}},
        {u"How many days?", {"how many", "day"}},
        {u"how many books", {"book"}},
    });
}

TEST(Senses, CloseLikeAndFriends) {
    expectShown({
        {u"close the door", {"close"}},
        {u"so close", {"near"}},
        {u"is it close", {"it", "near"}},
        {u"close to home", {"near", "home"}},
        {u"close friends", {"friend"}},
        {u"Close", {"close"}},
        {u"they close early", {"they", "close"}},
        {u"very, close", {}},
        {u"would like", {"want"}},
        {u"I like", {"I", "like"}},
        {u"looks like", {}},
        {u"Like", {"like"}},
        {u"happy new year", {}},
        {u"good time", {"good"}},
        {u"what time is it", {"it"}},
        {u"Open", {"open"}},
        {u"it is open", {"it"}},
    });
}

TEST(Senses, MissingUseKeyStaysInEnglish) {
    auto entries = test::fixtureEntries();
    std::erase_if(entries, [](const Entry& e) { return e.en == "near"; });
    Glossary g(entries);
    g.setWords({}, {}, true);
    EXPECT_TRUE(g.find(u"so close").empty());
}

TEST(Senses, RulesOnContexts) {
    Senses::Lexicon none{[](const Senses::Word&) -> const Entry* { return nullptr; }};
    using P = Senses::Pick;
    struct Row {
        Senses::Context context;
        P pick;
    } rows[] = {
        {{"than", "bigger", {}, {}, {}, false}, P::skip()},
        {{"than", "rather", {}, {}, {}, false}, P::skip()},
        {{"than", "apples", {}, {}, {}, false}, P::keep()},
        {{"in", "log", {}, {}, {}, false}, P::skip()},
        {{"in", {}, {}, "5", {}, false}, P::skip()},
        {{"in", {}, {}, "english", {}, false}, P::skip()},
        {{"in", {}, {}, "fact", {}, false}, P::skip()},
        {{"in", {}, {}, "the", "box", false}, P::keep()},
        {{"that", "think", {}, "x", {}, false}, P::skip()},
        {{"that", {}, {}, {}, {}, false}, P::keep()},
        {{"that", {}, {}, "'s", {}, false}, P::keep()},
        {{"not", "don't", {}, {}, {}, false}, P::skip()},
        {{"not", "x'y", {}, "ready", {}, false}, P::skip()},
        {{"not", {}, {}, "ready", {}, false}, P::keep()},
        {{"and", {}, {}, "walked", {}, false}, P::skip()},
        {{"and", {}, {}, "red", {}, false}, P::keep()},
        {{"and", {}, {}, "we", "go", false}, P::skip()},
        {{"when", {}, {}, "is", {}, false}, P::keep()},
        {{"when", "x", {}, {}, {}, false}, P::skip()},
        {{"back", {}, {}, "to", {}, false}, P::keep()},
        {{"back", {}, {}, {}, {}, true}, P::keep()},
        {{"so", {}, {}, "it's", {}, false}, P::keep()},
        {{"so", {}, {}, {}, {}, false}, P::skip()},
        {{"if", {}, {}, "you", {}, false}, P::keep()},
        {{"if", "me", "ask", {}, {}, false}, P::skip()},
        {{"time", "x", "what's", {}, {}, false}, P::skip()},
        {{"know", "you", {}, {}, {}, false}, P::skip()},
        {{"know", "you", "do", {}, {}, false}, P::keep()},
        {{"know", {}, {}, "the", "boss", false}, P::skip()},
        {{"calls", "3", {}, {}, {}, false}, P::skip()},
        {{"call", {}, {}, "me", {}, false}, P::skip()},
        {{"call", {}, {}, "later", {}, false}, P::keep()},
        {{"zero", {}, {}, "twenty one", {}, false}, P::keep()},
        {{"how many", {}, {}, {}, {}, true}, P::keep()},
        {{"you", {}, {}, "mean", {}, false}, P::skip()},
        {{"we", {}, {}, "see", {}, false}, P::skip()},
        {{"we", {}, {}, "see", "it", false}, P::keep()},
        {{"you", {}, {}, "lot", {}, false}, P::skip()},
        {{"they", {}, {}, "lot", {}, false}, P::keep()},
        {{"they", {}, {}, "know", {}, false}, P::keep()},
        {{"this", {}, {}, "big", {}, false}, P::skip()},
        {{"this", {}, {}, "is", "x", false}, P::keep()},
        {{"unknown", {}, {}, {}, {}, false}, P::keep()},
    };
    for (auto& r : rows) {
        EXPECT_EQ(Senses::pick(r.context, none), r.pick)
            << r.context.word << " prev=" << r.context.prev.value_or("-")
            << " next=" << r.context.next.value_or("-");
    }
}

TEST(Senses, WordListsSplitAtSingleSpaces) {
    auto list = Senses::wordList(" a  b c ");
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(list.count("b"));
    EXPECT_FALSE(list.count(""));
    EXPECT_TRUE(Senses::nouns().count("settings"));
    EXPECT_TRUE(Senses::helpers().count("cannot"));
}

TEST(Senses, WordSetTagsSurviveGrowth) {
    // Enough words to grow the table several times; each word is tagged
    // twice, and the second tag must be added to the first.
    Senses::WordSet set;
    std::vector<std::string> words;
    for (int i = 0; i < 100; ++i)
        words.push_back("w" + std::to_string(i));
    for (std::size_t i = 0; i < words.size(); ++i)
        set.insert(words[i], 1u << (i % 8));
    for (std::size_t i = 0; i < words.size(); ++i)
        set.insert(words[i], 1u << 8);
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(set.tagsOf(Senses::Word(words[i])), (1u << (i % 8)) | (1u << 8)) << words[i];
    EXPECT_EQ(set.tagsOf(Senses::Word("w100")), 0u);
    EXPECT_EQ(set.tagsOf(Senses::Word()), 0u);
    EXPECT_EQ(set.size(), words.size());
}

} // namespace
} // namespace tesk
