// The sense pass: phrases, possessives, left-out words, and the questions
// and answers exchanged with the page.

#include "FixtureGlossary.h"
#include "IcuReference.h"
#include "language/UnitMasks.h"
#include "language/WordHash.h"
#include "language/Words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace tesk {
namespace {

using test::ens;
using namespace std::string_literals;

// Cuts each match's range out of the text, so that a case compares what is covered, with its case
// and inner spaces, and not which entry was chosen.
std::vector<std::u16string> shownTexts(std::u16string_view text, const WordMatches& found) {
    std::vector<std::u16string> out;
    for (auto& f : found)
        out.emplace_back(text.substr(std::size_t(f.range.location), std::size_t(f.range.length)));
    return out;
}

// A text and the parts of it that find shows, in order.
struct ShownCase {
    std::u16string text;
    std::vector<std::u16string> shown;
};

void expectShown(Glossary& g, const std::vector<ShownCase>& cases) {
    // The cases run in turn on one glossary, so whatever a find leaves behind in it is there for
    // the next case.
    for (auto& c : cases)
        EXPECT_EQ(shownTexts(c.text, g.find(c.text)), c.shown) << toUtf8(c.text);
}

TEST(SensePass, PhrasesClaimTheirWordsLongestFirstWithinAClause) {
    // A phrase's range runs from the start of its first word to the end of its last, with the
    // spaces between as written: "ICE   Cream" is one match of eleven units. In "ice ice cream"
    // the phrase takes the second and third words, and the first is left to match alone.
    auto g = test::fixtureGlossary();
    const std::vector<ShownCase> cases = {
        {u"ice cream and ice", {u"ice cream", u"ice"}},
        {u"ICE   Cream", {u"ICE   Cream"}},
        {u"ice, cream", {u"ice"}}, // never across a clause break
        {u"ice\ncream", {u"ice"}},
        {u"thank you", {u"thank you"}},
        {u"ice ice cream", {u"ice", u"ice cream"}},
    };
    expectShown(*g, cases);
}

// A unit's neighbours as the rules see them: the word two before is absent
// whenever the word before is (a clause break before the unit hides both),
// and the unit after the next one is a whole phrase, not its first word.
TEST(SensePass, NeighboursStopAtClauseBreaksAndTakeWholePhrases) {
    auto g = test::fixtureGlossary();
    const std::vector<ShownCase> cases = {
        // "time" after "what …" stays in English, but not across a break.
        {u"what now time", {u"what"}},
        {u"what now. time", {u"what", u"time"}},
        // "you" before "are" stays in English unless what follows "are"
        // may be kept: a determiner may, the phrase "a hundred" may not
        // (and as a count with no noun after it, it stays in English too).
        {u"you are a friend", {u"you", u"friend"}},
        {u"you are a hundred", {}},
    };
    expectShown(*g, cases);
}

TEST(SensePass, PhraseOrderAndKeys) {
    std::vector<Entry> entries = {
        test::entry("ice", "冰"),
        test::entry("ice cream", "冰淇淋", "", {"ice-cream", "it’s", "don't"}),
        test::entry("a b c", "甲乙丙"),
    };
    Glossary g(entries);
    // Phrases with more words come first, and those of equal length keep the order of entries,
    // with an entry's own key before its aliases. "ice" is a single plain word and is not listed.
    auto& phrases = g.phrases();
    ASSERT_EQ(phrases.size(), 5u);
    EXPECT_EQ(phrases[0].words, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(phrases[1].words, (std::vector<std::string>{"ice", "cream"}));
    EXPECT_EQ(phrases[2].words, (std::vector<std::string>{"ice", "cream"})); // from ice-cream
    EXPECT_EQ(phrases[3].words, (std::vector<std::string>{"it’s"}));         // never matches
    EXPECT_EQ(phrases[4].words, (std::vector<std::string>{"don't"}));
    // No list of own words, but with the last argument true the glossary's own entries are shown.
    g.setWords({}, {}, true);
    // The token of a text gets a straight apostrophe in place of a curly one, but the key keeps
    // its curly one, so the two are never equal.
    EXPECT_TRUE(g.find(u"it’s").empty());
    EXPECT_EQ(ens(g.find(u"Ice-cream")), std::vector<std::string>{"ice cream"});
    // A phrase of one word matches whatever follows it, and at the text's end.
    EXPECT_EQ(ens(g.find(u"don't")), std::vector<std::string>{"ice cream"});
    EXPECT_EQ(ens(g.find(u"I don't know")), std::vector<std::string>{"ice cream"});
    // The first match is the entry "ice" itself. The second is the entry "ice cream", reached
    // through its alias "don't".
    EXPECT_EQ(ens(g.find(u"ice don't")), (std::vector<std::string>{"ice", "ice cream"}));
}

TEST(SensePass, ApostrophesAndPossessives) {
    auto g = test::fixtureGlossary();
    const std::vector<ShownCase> cases = {
        {u"My friend's car", {u"friend", u"car"}}, // the 's stays in English
        {u"my friend’s car", {u"friend", u"car"}},
        {u"it's here", {}}, // "it" is not a noun
        {u"I'm home", {u"home"}},
        {u"don't", {}},
        {u"I i", {u"I"}}, // a lowercase i is never shown
    };
    expectShown(*g, cases);
}

TEST(SensePass, OffsetsCountUtf16CodeUnits) {
    auto g = test::fixtureGlossary();
    // The first emoji is two units, the Chinese letter one and the space one, so "coffee" starts
    // at 4 and ends at 10. The second emoji, with its skin tone, takes units 11 to 14, and after a
    // space "friends" starts at 16.
    std::u16string text = u"😀中 coffee 👍🏽 friends";
    auto found = g->find(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].range, (TextRange{4, 6}));
    EXPECT_EQ(found[1].range, (TextRange{16, 7}));
}

TEST(SensePass, QuestionsAreQueuedOnceWithTheirRanges) {
    auto g = test::fixtureGlossary();
    g->smart = true;
    std::u16string text = u"Close the time";
    EXPECT_EQ(ens(g->find(text)), (std::vector<std::string>{"close", "time"}));
    ASSERT_EQ(g->pending.size(), 1u);
    // A question gives each ambiguous word as start and end, not start and length: "Close" is 0 to
    // 5, and "time" is 10 to 14. "the" is not ambiguous and is not listed.
    EXPECT_EQ(g->pending[0], (SenseQuestion{text, {{0, 5}, {10, 14}}}));
    g->find(text);
    EXPECT_EQ(g->pending.size(), 1u); // already asked
    EXPECT_TRUE(g->asked.count(text));
}

TEST(SensePass, AnswersReplaceTheRulesChoice) {
    auto g = test::fixtureGlossary();
    g->smart = true;
    std::u16string text = u"Close the time";
    // Answers go by position among the ambiguous words of the text, here "Close" and then "time".
    // A key replaces the entry chosen by the rules, and a null leaves the word in English, so only
    // "near" is shown.
    g->answers[text] = {std::string("near"), std::nullopt};
    EXPECT_EQ(ens(g->find(text)), std::vector<std::string>{"near"});
    EXPECT_TRUE(g->pending.empty());
    // An unknown key hides its word just as a null does. The list ends after one answer, so "time"
    // falls back to the rules.
    g->answers[text] = {std::string("no such key")};
    EXPECT_EQ(ens(g->find(text)), std::vector<std::string>{"time"}); // the second keeps the rules
    // The third answer has no ambiguous word to go with and is ignored.
    g->answers[text] = {std::nullopt, std::string("close"), std::string("extra")};
    EXPECT_EQ(ens(g->find(text)), std::vector<std::string>{"close"});
    g->smart = false; // answers are not read at all
    EXPECT_EQ(ens(g->find(text)), (std::vector<std::string>{"close", "time"}));
}

TEST(SensePass, QuestionLimits) {
    auto g = test::fixtureGlossary();
    g->smart = true;
    // "time" and 597 spaces make 601 units, one more than may be asked about. Such a text is not
    // marked as asked either.
    std::u16string longText = u"time" + std::u16string(597, u' ');
    ASSERT_EQ(longText.size(), 601u);
    g->find(longText);
    EXPECT_TRUE(g->pending.empty());
    EXPECT_FALSE(g->asked.count(longText));
    longText.pop_back(); // 600 units: asked
    g->find(longText);
    EXPECT_EQ(g->pending.size(), 1u);

    // While asking is off, a text is neither queued nor marked, so it can still be asked about
    // once asking is on again.
    g->mayAsk = false;
    g->find(u"time please");
    EXPECT_EQ(g->pending.size(), 1u);
    EXPECT_FALSE(g->asked.count(u"time please"));
    g->mayAsk = true;

    // One question is already waiting, so the texts ending in 0 to 30 fill the queue to 32. The
    // nine from 31 to 39 find it full.
    for (int i = 0; i < 40; ++i)
        g->find(u"time " + toUtf16(std::to_string(i)));
    EXPECT_EQ(g->pending.size(), 32u);
    EXPECT_TRUE(g->asked.count(u"time 39")); // surplus texts are marked asked, not queued
}

TEST(SensePass, OutsideTextNeverBreaksIt) {
    // The glossary-only pass reads any text, even the first it is given
    // and an empty one.
    for (const std::u16string& text : {u""s, u"a"s, u"you"s}) {
        // Calling senses directly lets the empty and the one-letter text reach the pass itself,
        // which find would not do for texts of fewer than two characters. A new glossary each time
        // means that no earlier text has prepared its buffers.
        auto fresh = test::fixtureGlossary();
        EXPECT_EQ(fresh->senses(text).size(), text == u"you" ? 1u : 0u);
    }
    auto g = test::fixtureGlossary();
    g->smart = true;
    // The s suffix makes a string of the literal's full length; made from a plain pointer, it
    // would end at the null character and lose "coffee".
    std::u16string nasty = u"\xD800 you \xDC00\u0000coffee\u202Ex"s;
    EXPECT_EQ(ens(g->find(nasty)), (std::vector<std::string>{"you", "coffee"}));
    // Each "ice" could begin the phrase "ice cream", but none is followed by "cream", so 5000
    // single matches remain. The run of 20000 letters is one long word that no entry has.
    std::u16string longRun;
    for (int i = 0; i < 5000; ++i)
        longRun += u"ice ";
    EXPECT_EQ(g->find(longRun).size(), 5000u);
    EXPECT_EQ(g->find(std::u16string(20000, u'x')).size(), 0u);
}

// The pass reads words a block of 64 code units at a time; on random texts
// long enough to cross blocks it must find the words of Words::all, look
// them up, and see the clause breaks between them. The glossary has no
// rules and one phrase, so what find returns follows from those alone.
TEST(SensePass, ReadsTheSameWordsAsTheWordPattern) {
    std::vector<Entry> entries;
    for (const char* en :
         {"a", "b", "c", "k", "s", "z", "0", "7", "ab", "abc", "ice", "cream", "ice cream"}) {
        Entry e;
        e.en = en;
        e.zh = "字";
        entries.push_back(e);
    }
    Glossary g(entries);
    g.setWords({}, {}, true);
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        // The rounds alternate between at most 12 and at most 90 pieces, so that both short texts
        // and ones reaching past a 64-unit block occur.
        const std::u16string text = test::randomText(rng, round % 2 ? 90 : 12);
        std::vector<TextRange> expected;
        const auto words = Words::all(text);
        auto token = [&](std::size_t i) {
            return toUtf8(lowercased(
                text.substr(std::size_t(words[i].location), std::size_t(words[i].length))));
        };
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string t = token(i);
            // The phrase takes both words, so the index moves on by one more and "cream" is not
            // matched again alone. With a clause break between them, "ice" and "cream" are
            // expected as two matches.
            if (t == "ice" && i + 1 < words.size() && token(i + 1) == "cream" &&
                !Words::hasClauseBreak(text, words[i].end(), words[i + 1].location)) {
                expected.push_back({words[i].location, words[i + 1].end() - words[i].location});
                ++i;
            } else if (g.byKey(t)) {
                expected.push_back(words[i]);
            }
        }
        // find returns nothing for a text of fewer than two characters, though Words::all still
        // gives the word in "a".
        if (characterEnds(text, 2).size() < 2) expected.clear();
        std::vector<TextRange> found;
        for (auto& match : g.find(text))
            found.push_back(match.range);
        ASSERT_EQ(found, expected) << toUtf8(text);
    }
}

// A plain reading of the sense pass, step by step, with nothing of the
// glossary's own machinery: ICU's patterns for words, clause breaks and
// phrase keys, ordinary maps built from the entries, and every
// neighbourhood built afresh. Its maps point into the entries it is given,
// so that its choices compare with the glossary's as pointers.
class PlainPass {
public:
    // Later entries overwrite earlier ones in both maps, which is how the last entry wins a shared
    // key. The maps keep addresses of the entries, so the vector must outlive this object and must
    // not be changed or moved to other storage.
    explicit PlainPass(const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            byKey_[e.en] = &e;
            // The entry's own key comes before its aliases, and the sort below keeps that order
            // among phrases of equal length. The order matters, because phrases are tried in turn
            // and the first to claim a word keeps it.
            std::vector<std::string> keys = {e.en};
            keys.insert(keys.end(), e.aliases.begin(), e.aliases.end());
            for (const std::string& key : keys) {
                const std::string lower = lowercased(key);
                builtIn_[lower] = &e;
                if (test::icuMatches(Words::phraseKeyPattern, toUtf16(key)).empty()) continue;
                const std::u16string lower16 = toUtf16(lower);
                std::vector<std::string> words;
                // The key's words are lowercased, but a curly apostrophe stays as it is. Tokens of
                // the text have it straightened, so a key such as "it’s" is listed here and yet
                // never matches.
                for (const TextRange& r : test::icuMatches(Words::wordPattern, lower16))
                    words.push_back(
                        toUtf8(lower16.substr(std::size_t(r.location), std::size_t(r.length))));
                phrases_.push_back({words, &e});
            }
        }
        std::stable_sort(phrases_.begin(), phrases_.end(), [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
        // The lambda keeps this object's address to reach builtIn_, so the object must not be
        // copied or moved while the copy's or the old one's lexicon is in use.
        lexicon_ = Senses::Lexicon::overEntries([this](std::string_view word) -> const Entry* {
            auto it = builtIn_.find(std::string(word));
            return it == builtIn_.end() ? nullptr : it->second;
        });
    }

    // The fields below mirror those of the glossary under test. The comparing test sets both sides
    // alike before each text; a difference here would show up as a false mismatch.
    bool smart = false;
    bool mayAsk = true;
    std::map<std::u16string, Glossary::Answers> answers;
    std::set<std::u16string> asked;
    std::vector<SenseQuestion> pending;

    // Works in stages that need each other's results: words and tokens, then the phrases that
    // claim some of them, then the units read from left to right with their neighbours, and last
    // the question about the ambiguous ones. Besides returning the matches, it may add to asked
    // and pending.
    std::vector<WordMatch> senses(const std::u16string& text) {
        std::vector<WordMatch> result;
        // Words and tokens.
        const std::vector<TextRange> words = test::icuMatches(Words::wordPattern, text);
        const int count = int(words.size());
        if (count == 0) return result;
        // Marks the units where a clause break starts. Two neighbouring words are separated if any
        // unit from the end of the first up to the start of the second is marked: in "ice, cream"
        // units 3 and 4 are looked at, and the comma at 3 is a break.
        std::vector<bool> breakAt(text.size(), false);
        for (const TextRange& r : test::icuMatches(Words::clauseBreakPattern, text))
            breakAt[std::size_t(r.location)] = true;
        auto breakBetween = [&](int a, int b) { // between the end of word a and the start of b
            for (int p = words[std::size_t(a)].end(); p < words[std::size_t(b)].location; ++p) {
                if (breakAt[std::size_t(p)]) return true;
            }
            return false;
        };
        auto wordText = [&](int i) {
            return text.substr(std::size_t(words[std::size_t(i)].location),
                               std::size_t(words[std::size_t(i)].length));
        };
        std::vector<std::string> tokens;
        for (int i = 0; i < count; ++i) {
            // Lowercased and with straight apostrophes, "Don’t" and "don't" give the same token.
            // The ranges still refer to the text as written.
            std::u16string t = lowercased(wordText(i));
            std::replace(t.begin(), t.end(), u'\u2019', u'\'');
            tokens.push_back(toUtf8(t));
        }

        // Phrases, longest first, each at its starts from left to right.
        std::map<int, std::pair<const Entry*, int>> phraseAt;
        std::vector<bool> used(std::size_t(count), false);
        // A word can belong to one phrase only. Since longer phrases come first and mark their
        // words as used, a shorter phrase that overlaps one of them can no longer match there.
        for (const auto& [phrase, entry] : phrases_) {
            const int n = int(phrase.size());
            if (n > count) continue;
            for (int i = 0; i + n <= count; ++i) {
                bool match = !used[std::size_t(i)] && tokens[std::size_t(i)] == phrase[0];
                // Each further word must be free, equal to the phrase's word and not cut off from
                // the one before by a clause break. The loop stops at the first failure, and
                // nothing is claimed unless the whole phrase fits.
                for (int j = 1; match && j < n; ++j)
                    match = !used[std::size_t(i + j)] &&
                            tokens[std::size_t(i + j)] == phrase[std::size_t(j)] &&
                            !breakBetween(i + j - 1, i + j);
                if (!match) continue;
                phraseAt[i] = {entry, n};
                for (int j = 0; j < n; ++j)
                    used[std::size_t(i + j)] = true;
            }
        }
        // Each unit's word, kept where the neighbourhoods can view it.
        std::vector<std::string> unitWords(tokens);
        // Only the slot of a phrase's first word changes, to its tokens joined by single spaces,
        // so "ICE   Cream" reads "ice cream" whatever stood between the words. The tokens
        // themselves stay single words, because the look backwards uses them.
        for (const auto& [i, phrase] : phraseAt) {
            std::string joined = tokens[std::size_t(i)];
            for (int j = 1; j < phrase.second; ++j)
                joined += " " + tokens[std::size_t(i + j)];
            unitWords[std::size_t(i)] = joined;
        }
        // Gives the index of the unit after the one starting at i: one word on, or the phrase's
        // length on. With "ice cream" at word 1 it goes from 1 to 3.
        auto nextOf = [&](int i) {
            auto it = phraseAt.find(i);
            return i + (it == phraseAt.end() ? 1 : it->second.second);
        };

        // Answers.
        const Glossary::Answers* answersForText = nullptr;
        // A null pointer means that the text has no answers, which is not the same as an empty
        // list. An empty list leaves the choices to the rules but still keeps the question from
        // being asked.
        if (smart) {
            if (auto it = answers.find(text); it != answers.end()) answersForText = &it->second;
        }

        // Units.
        std::vector<TextRange> ambiguous;
        static const std::string possessive = "'s";
        // The step is one word for a word that is not kept and the whole unit otherwise, so i
        // never lands inside a phrase.
        for (int i = 0; i < count;) {
            const int after = nextOf(i);
            Senses::Word prev, prev2, next, next2;
            // Backwards, the neighbours are single tokens even if they belong to a phrase: after
            // "thank you", prev is "you" and prev2 is "thank". prev2 is looked for only when prev
            // is there, so a clause break right before the unit leaves both unset.
            if (i > 0 && !breakBetween(i - 1, i)) {
                prev = tokens[std::size_t(i - 1)];
                if (i > 1 && !breakBetween(i - 2, i - 1)) prev2 = tokens[std::size_t(i - 2)];
            }
            // Forwards, the neighbours are whole units, so a following phrase counts as one word
            // and next2 is the unit after that phrase. A clause break hides everything beyond it.
            if (after < count && !breakBetween(after - 1, after)) {
                next = unitWords[std::size_t(after)];
                const int afterNext = nextOf(after);
                if (afterNext < count && !breakBetween(afterNext - 1, afterNext))
                    next2 = unitWords[std::size_t(afterNext)];
            }
            const Entry* own = nullptr;
            TextRange range;
            Senses::Context context;
            if (auto it = phraseAt.find(i); it != phraseAt.end()) {
                const auto [entry, n] = it->second;
                own = entry;
                range = {words[std::size_t(i)].location,
                         words[std::size_t(i + n - 1)].end() - words[std::size_t(i)].location};
                // The last value says whether the unit is the whole text: a phrase is when its
                // length equals the word count, and a single word when the count is 1.
                context = {unitWords[std::size_t(i)], prev, prev2, next, next2, n == count};
            } else {
                const std::u16string whole = wordText(i);
                // find gives npos, the largest value, for an apostrophe that is absent, so the
                // minimum is the first one of either kind, or npos if there is none. In "friend’s"
                // the cut is 6, the base "friend" and the rest "'s".
                const std::size_t cut = std::min(whole.find(u'\''), whole.find(u'\u2019'));
                const std::u16string base = whole.substr(0, cut);
                // substr throws for a start beyond the end, so a cut of npos is brought down to
                // the word's length, which gives an empty rest.
                std::u16string rest = lowercased(whole.substr(std::min(cut, whole.size())));
                std::replace(rest.begin(), rest.end(), u'\u2019', u'\'');
                auto found = builtIn_.find(toUtf8(lowercased(base)));
                // The base is compared before lowercasing, so that "i" is refused while "I"
                // passes. The noun test uses the entry's own key and not the word as written, so
                // "dogs" is judged as "dog".
                const bool kept =
                    base != u"i" && found != builtIn_.end() &&
                    (rest.empty() || (rest == u"'s" && Senses::nouns().count(found->second->en)));
                if (!kept) {
                    ++i;
                    continue;
                }
                own = found->second;
                range = {words[std::size_t(i)].location, int(base.size())};
                // The context views this string, so it must not move. A deque keeps its elements
                // in place when one is added at the end; a vector could move them.
                const std::string& word = lowercasedBases_.emplace_back(toUtf8(lowercased(base)));
                // In a possessive the 's takes the place of the next word and the real next word
                // moves one further: for "friend" in "friend's car", next is "'s" and next2 is
                // "car".
                context = rest.empty()
                              ? Senses::Context{word, prev, prev2, next, next2, count == 1}
                              : Senses::Context{word, prev, prev2, possessive, next, count == 1};
            }
            // The rules can leave the word in English, name another entry by key, or let the
            // unit's own entry stand. A key that no entry has gives null, and the word is then not
            // shown.
            const Senses::Pick pick = Senses::pick(context, lexicon_);
            const Entry* chosen = own;
            if (pick.kind == Senses::Pick::Kind::skip) chosen = nullptr;
            if (pick.kind == Senses::Pick::Kind::use) chosen = lookUp(byKey_, pick.key);
            // The test looks at the unit's own entry, not at the one the rules chose, and the
            // range is added even if the word ends up hidden. Otherwise the numbering would shift,
            // and later answers would go to the wrong words.
            if (own->isAmbiguous()) {
                const std::size_t k = ambiguous.size();
                if (answersForText && answersForText->size() > k) {
                    const auto& answer = (*answersForText)[k];
                    chosen = answer ? lookUp(byKey_, *answer) : nullptr;
                }
                ambiguous.push_back(range);
            }
            if (chosen) result.push_back({range, chosen});
            i = after;
        }

        // The question.
        if (smart && mayAsk && !answersForText && !ambiguous.empty() &&
            text.size() <= std::size_t(Glossary::maxQuestionLength) && asked.insert(text).second &&
            pending.size() <= 31) {
            SenseQuestion question{text, {}};
            for (const TextRange& a : ambiguous)
                question.words.push_back({a.location, a.end()});
            pending.push_back(question);
        }
        return result;
    }

private:
    // Gives null for a missing key instead of adding it, as the map's own brackets would. The key
    // is copied into a string because the map is searched by that type.
    static const Entry* lookUp(const std::map<std::string, const Entry*>& map,
                               std::string_view key) {
        auto it = map.find(std::string(key));
        return it == map.end() ? nullptr : it->second;
    }

    // byKey_ holds each entry's own key exactly as spelled, while builtIn_ holds lowercased keys,
    // aliases included. Words of the text are looked up in the second, and keys named by the rules
    // or the answers in the first.
    std::map<std::string, const Entry*> byKey_, builtIn_;
    std::vector<std::pair<std::vector<std::string>, const Entry*>> phrases_;
    std::deque<std::string> lowercasedBases_; // the words the contexts view
    Senses::Lexicon lexicon_;
};

// The whole sense pass against the plain reading above, on random texts of
// the words the rules look at, in every case, with possessives,
// contractions, phrases (across clause breaks too), numbers, and the
// page's answers and questions in smart mode.
TEST(SensePass, AgreesWithAPlainReadingOfItsSteps) {
    auto entries = test::fixtureEntries();
    const MeasureWord general{"个", "個"};
    // These come after the fixture's entries, so on a shared key they take precedence over them.
    for (Entry e : {test::entry("that", "那"),
                    test::entry("this", "这"),
                    test::entry("and", "和"),
                    test::entry("in", "在"),
                    test::entry("about", "关于"),
                    test::entry("back", "回"),
                    test::entry("next", "下"),
                    test::entry("how", "怎么"),
                    test::entry("more", "更多", "", {}, std::nullopt, true),
                    test::entry("than", "比"),
                    test::entry("so", "所以"),
                    test::entry("if", "如果"),
                    test::entry("but", "但是"),
                    test::entry("old", "旧"),
                    test::entry("work", "工作"),
                    test::entry("watch", "手表"),
                    test::entry("view", "景色"),
                    test::entry("call", "打电话", "", {"calls"}),
                    test::entry("go", "去"),
                    test::entry("come", "来"),
                    test::entry("save", "保存"),
                    test::entry("is", "是", "", {"are", "am"}),
                    test::entry("when", "什么时候"),
                    test::entry("who", "谁"),
                    test::entry("where", "哪里"),
                    test::entry("likes", "赞"),
                    test::entry("zero", "零"),
                    test::entry("twenty one", "二十一"),
                    test::entry("happy new year", "新年快乐"),
                    test::entry("do not", "不要", "", {"don't"}),
                    test::entry("dog", "狗", "", {"dogs"}, general),
                    test::entry("she", "她"),
                    test::entry("open", "开")}) // a second "open": the later one wins
        entries.push_back(e);
    Glossary g(entries);
    // The plain reading is built over the glossary's own entries and not over the local vector.
    // Matches are compared by entry address, and the local copies have other addresses.
    PlainPass plain(g.entries());

    // Texts are made of short phrases in which the rules look at each
    // other's words, and of single words; the words of a phrase are mostly
    // one space apart, sometimes a clause break.
    static const std::u16string phrases[] = {u"thank you",
                                             u"bless you",
                                             u"see you later",
                                             u"see you at home",
                                             u"see ya later",
                                             u"see you all soon",
                                             u"I can",
                                             u"i can",
                                             u"you are happy",
                                             u"you are a friend",
                                             u"she is friend",
                                             u"I have done",
                                             u"I have a car",
                                             u"you know",
                                             u"you know him",
                                             u"do you know",
                                             u"you guys",
                                             u"we see",
                                             u"three days",
                                             u"three books",
                                             u"three o'clock",
                                             u"a hundred people",
                                             u"a thousand people",
                                             u"page two",
                                             u"one two",
                                             u"two of them",
                                             u"two days",
                                             u"two books",
                                             u"how many days",
                                             u"how many",
                                             u"close the door",
                                             u"so close",
                                             u"is it close",
                                             u"close to home",
                                             u"close friends",
                                             u"they close",
                                             u"very close",
                                             u"would like",
                                             u"I like",
                                             u"looks like",
                                             u"happy new year",
                                             u"what time is it",
                                             u"it is open",
                                             u"stay open",
                                             u"know the boss",
                                             u"know the dogs",
                                             u"know dog",
                                             u"ask me if",
                                             u"wonder if",
                                             u"in fact",
                                             u"log in",
                                             u"in 5",
                                             u"in english",
                                             u"go back to",
                                             u"back to",
                                             u"next to",
                                             u"next year",
                                             u"how to",
                                             u"more time",
                                             u"more red",
                                             u"bigger than",
                                             u"rather than",
                                             u"so we",
                                             u"so it's",
                                             u"all but",
                                             u"phone number",
                                             u"good morning",
                                             u"for good",
                                             u"happy birthday",
                                             u"how old",
                                             u"old car",
                                             u"old friend",
                                             u"nice day",
                                             u"every time",
                                             u"what's the time",
                                             u"whatever the time",
                                             u"that book",
                                             u"that friend",
                                             u"I think that",
                                             u"the book that",
                                             u"that is",
                                             u"like that",
                                             u"this red book",
                                             u"this friend",
                                             u"when is",
                                             u"who knows",
                                             u"and we go",
                                             u"and eat",
                                             u"and walked",
                                             u"about 5",
                                             u"about half",
                                             u"how about",
                                             u"my friend's car",
                                             u"my friend’s car",
                                             u"it's here",
                                             u"I'm home",
                                             u"don't",
                                             u"do not",
                                             u"calls 3",
                                             u"missed call",
                                             u"call me",
                                             u"call later",
                                             u"go home",
                                             u"come back",
                                             u"save money",
                                             u"not now",
                                             u"is not ready",
                                             u"have a look",
                                             u"have 5",
                                             u"have three",
                                             u"does work",
                                             u"my watch",
                                             u"beautiful view",
                                             u"smart watch",
                                             u"i book",
                                             u"we book",
                                             u"to book",
                                             u"book tickets",
                                             u"five likes",
                                             u"no likes",
                                             u"twenty one",
                                             u"ninety nine",
                                             u"a thousand",
                                             u"zero days",
                                             u"where is",
                                             u"here are",
                                             u"am one",
                                             u"you all",
                                             u"ice cream",
                                             u"coffee",
                                             u"it’s",
                                             u"x'y not",
                                             u"the",
                                             u"5",
                                             u"time",
                                             u"more",
                                             u"two",
                                             u"close",
                                             u"back",
                                             u"how",
                                             u"like",
                                             u"call"};
    static const std::u16string gaps[] = {u", ", u". ", u"\n",   u" - ", u" (",
                                          u"! ", u"  ", u" 中 ", u"… ",  u" \" "};
    // The fixed seed repeats the same texts on every run. Taking remainders of the generator's
    // output, whose sequence the standard fixes, avoids the distributions, whose results may
    // differ between libraries.
    std::mt19937 rng(1234);
    auto chance = [&](int percent) { return int(rng() % 100) < percent; };
    auto oneOf = [&](const auto& list) { return list[rng() % std::size(list)]; };
    // Four times out of five the gap is a single space; otherwise it comes from the list, which
    // also has a single space's wider form and several kinds of punctuation.
    auto gap = [&] { return chance(80) ? std::u16string(u" ") : oneOf(gaps); };
    // The lists cover an answer for the first word only, nulls before and between keys, a key that
    // no entry has, and no answers at all. Many texts have fewer or more ambiguous words than a
    // list has answers, which tests the limits on both sides.
    const Glossary::Answers picks[] = {{std::string("near")},
                                       {std::nullopt, std::string("want")},
                                       {std::string("close"), std::nullopt, std::string("time")},
                                       {std::string("no such entry")},
                                       {}};
    std::vector<std::u16string> earlier;
    for (int round = 0; round < 4000; ++round) {
        std::u16string text;
        // About one round in ten takes an earlier text again. This is how texts already asked
        // about, and answers left from earlier rounds, come up a second time.
        if (!earlier.empty() && chance(10)) {
            text = earlier[rng() % earlier.size()];
        } else {
            // Most texts have one to four chunks. About two in a hundred have 60 to 119, which can
            // take a text past the length limit for questions.
            const int chunks = chance(2) ? 60 + int(rng() % 60) : 1 + int(rng() % 4);
            for (int k = 0; k < chunks; ++k) {
                if (k > 0) text += gap();
                const std::u16string phrase = oneOf(phrases);
                // A value of 0 puts the whole phrase in capitals, 1 capitalises each of its words,
                // and the other eight leave it as written.
                const int casing = int(rng() % 10); // mostly as written, some capitalised
                bool wordStart = true;
                for (char16_t c : phrase) {
                    if (c == u' ') {
                        text += gap();
                        wordStart = true;
                        continue;
                    }
                    const bool upper = casing == 0 || (casing == 1 && wordStart);
                    // std::toupper is defined only for values that fit an unsigned char, so the
                    // curly apostrophe must not reach it.
                    text += upper && c < 0x80 ? char16_t(std::toupper(c)) : c;
                    wordStart = false;
                }
            }
            earlier.push_back(text);
        }
        g.smart = plain.smart = chance(60);
        g.mayAsk = plain.mayAsk = chance(80);
        if (chance(25)) {
            // The answer stays in both maps for the rest of the test, and a later round with the
            // same text may replace it.
            const Glossary::Answers answer = oneOf(picks);
            g.answers[text] = answer;
            plain.answers[text] = answer;
        }
        // Without this the queue would fill up at 32 and no later question could be compared.
        // asked is left alone, so texts already marked are still not queued again.
        if (chance(5)) {
            g.pending.clear();
            plain.pending.clear();
        }
        const WordMatches found = g.senses(text);
        const std::vector<WordMatch> expected = plain.senses(text);
        ASSERT_EQ(std::vector<WordMatch>(found.begin(), found.end()), expected)
            << toUtf8(text) << (g.smart ? " (smart)" : "");
        ASSERT_EQ(g.pending, plain.pending) << toUtf8(text);
    }
    // asked is compared once at the end: it only grows, so a text marked by one side alone would
    // still be there.
    EXPECT_EQ(g.asked, std::unordered_set<std::u16string>(plain.asked.begin(), plain.asked.end()));
}

// The positions of a mask's set bits, as the reader lists a text's word
// edges: every bit in order, from the given base, and nothing written
// beyond the room the caller keeps (the count plus eight).
TEST(UnitMasks, SetPositionsListsEveryBitInOrder) {
    std::mt19937_64 rng(5);
    // The fixed masks cover no bits, all 64, the lowest alone, the highest alone, both ends, and
    // two regular patterns.
    std::vector<std::uint64_t> masks = {0,
                                        ~0ULL,
                                        1,
                                        1ULL << 63,
                                        0x8000000000000001ULL,
                                        0x00FF00FF00FF00FFULL,
                                        0xAAAAAAAAAAAAAAAAULL};
    for (int i = 0; i < 2000; ++i)
        masks.push_back(rng() & rng() & (i % 2 ? rng() : ~0ULL));
    for (const std::uint64_t mask : masks) {
        std::vector<std::uint32_t> expected;
        // Each step takes the lowest set bit and then clears it with m &= m - 1. With base 640, a
        // mask with only its lowest and highest bits set gives 640 and 703.
        for (std::uint64_t m = mask; m != 0; m &= m - 1)
            expected.push_back(640 + std::uint32_t(std::countr_zero(m)));
        constexpr std::uint32_t guard = 0xDEADBEEF;
        // Three guard values stand before the output. After them there is room for 64 positions
        // and the eight extra writes, and four more guards follow.
        std::vector<std::uint32_t> out(3 + 64 + 8 + 4, guard);
        std::uint32_t* const first = out.data() + 3;
        std::uint32_t* const end = unitmasks::setPositions(mask, 640, first);
        ASSERT_EQ(std::vector<std::uint32_t>(first, end), expected) << std::hex << mask;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The permitted room depends on the number of bits: with two set, ten places from
            // index 3 may be written, and the guards from index 13 on must be unchanged.
            const bool room = i >= 3 && i < 3 + expected.size() + 8;
            if (!room) {
                ASSERT_EQ(out[i], guard) << std::hex << mask << " at " << i;
            }
        }
    }
}

// The vector readers of unit classes and runs (128-bit, and 512-bit where
// the processor has it) against the unit-at-a-time one, on every length up
// to three blocks and units from each edge of its ranges: ASCII letters and
// digits and their neighbours, the space, Latin-1, the ends of the 0x100
// and 0x8000 ranges, and units at random; and texts of letters only, whose
// one run ends with the text (at a block's end for some lengths), and which
// have the most runs. The text is read from an allocation of exactly its
// length, so that the sanitizer build catches a read past either end.
TEST(UnitMasks, VectorPathsEqualThePlainOne) {
    using Path = std::uint32_t* (*)(std::u16string_view, std::uint64_t*, std::uint64_t*, char*,
                                    std::uint32_t*);
    std::vector<std::pair<const char*, Path>> paths = {{"narrow", unitmasks::classifyNarrow},
                                                       {"chosen", unitmasks::classify}};
    // The wide path is called directly only where the processor supports it, since its
    // instructions would stop the test elsewhere.
    if (unitmasks::wideAvailable()) paths.emplace_back("wide", unitmasks::classifyWide);
    static const char16_t edges[] = {u'a',  u'z',   u'A',   u'Z',   u'0',   u'9',   u'`',
                                     u'{',  u'@',   u'[',   u'/',   u':',   u' ',   u'\'',
                                     0,     0x7F,   0x80,   0xC0,   0xE1,   0xFF,   0x100,
                                     0x141, 0x7FFF, 0x8000, 0xFF21, 0xFFFF, 0xD800, 0x2019};
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> edge(0, std::size(edges) - 1);
    std::uniform_int_distribution<int> any(0, 0xFFFF);
    for (std::size_t n = 0; n <= 192; ++n) {
        for (int round = 0; round < 20; ++round) {
            // Round 0 is letters only and round 1 alternates letters and spaces, which gives the
            // most runs for the length. From then on, every fourth round uses units at random and
            // the others pick from the edge list.
            std::u16string text;
            for (std::size_t i = 0; i < n; ++i)
                text += round == 0       ? u'a'
                        : round == 1     ? (i % 2 ? u' ' : u'a')
                        : round % 4 == 3 ? char16_t(any(rng))
                                         : edges[edge(rng)];
            const auto exact = std::make_unique<char16_t[]>(n);
            std::copy(text.begin(), text.end(), exact.get());
            const std::u16string_view view(exact.get(), n);
            const std::size_t blocks = unitmasks::blocks(n);
            // Room for every run as the reader keeps it, the writes past
            // the end included, then a guard that must stay untouched.
            constexpr std::uint32_t guard = 0xDEADBEEF;
            // Each run takes two numbers, and a text of n units has at most n / 2 runs, rounded
            // up. For 192 units that is 96 runs, and the formula keeps room for 98 besides the
            // writes past the end.
            const std::size_t room = 2 * (n / 2 + 2) + unitmasks::runsPastEnd;
            // The masks start with all bits set, so a block that a path leaves unwritten differs
            // from the plain result wherever that has a zero.
            std::vector<std::uint64_t> plainAlnum(blocks + 1, ~0ULL), plainOther(blocks + 1, ~0ULL);
            std::string plainLowered(blocks * 64 + 8, '?');
            std::vector<std::uint32_t> plainRuns(room + 4, guard);
            // The plain result is worked out once for each text, and each of the other paths is
            // held against it.
            std::uint32_t* const plainRunsEnd = unitmasks::classifyPlain(
                text, plainAlnum.data(), plainOther.data(), plainLowered.data(), plainRuns.data());
            for (const auto& [name, path] : paths) {
                std::vector<std::uint64_t> alnum(blocks + 1, ~0ULL), other(blocks + 1, ~0ULL);
                std::string lowered(blocks * 64 + 8, '?');
                std::vector<std::uint32_t> runs(room + 4, guard);
                std::uint32_t* const runsEnd =
                    path(view, alnum.data(), other.data(), lowered.data(), runs.data());
                for (std::size_t b = 0; b < blocks; ++b) {
                    ASSERT_EQ(alnum[b], plainAlnum[b])
                        << name << ", length " << n << ", block " << b;
                    ASSERT_EQ(other[b], plainOther[b])
                        << name << ", length " << n << ", block " << b;
                }
                // Only the first n characters are compared. What a path writes between the text's
                // end and the end of its last block is left open, but the eight characters after
                // that block must keep their filling.
                ASSERT_EQ(lowered.substr(0, n), plainLowered.substr(0, n))
                    << name << ", length " << n;
                ASSERT_EQ(lowered.substr(blocks * 64), plainLowered.substr(blocks * 64))
                    << name << ": nothing written past the blocks, length " << n;
                // Each path returns the end of its runs, so comparing up to there checks their
                // number as well as their positions. What lies between that end and the guard is
                // not compared.
                ASSERT_EQ(std::vector<std::uint32_t>(runs.data(), runsEnd),
                          std::vector<std::uint32_t>(plainRuns.data(), plainRunsEnd))
                    << name << ", length " << n;
                for (std::size_t i = room; i < runs.size(); ++i)
                    ASSERT_EQ(runs[i], guard) << name << ", length " << n;
            }
        }
    }
}

// The word hash reads a word in whole and overlapping chunks; every length
// must hash as the zero-padded chunks built a byte at a time do (a single
// chunk for up to eight bytes), read in place or from a padded buffer.
TEST(WordHash, ChunkedReadsEqualBytewiseChunks) {
    std::mt19937 rng(5);
    // The distribution is over int because the standard does not allow it over character types.
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string word;
        for (std::size_t i = 0; i < n; ++i)
            word += char(byte(rng));
        std::uint64_t expected = wordhash::seed, first = 0;
        for (std::size_t at = 0; at < n; at += 8) {
            std::uint64_t chunk = 0;
            // Byte i of a chunk goes to bits 8i and up, so the first byte is the lowest. The cast
            // to unsigned char comes first, because a negative char would otherwise fill the
            // higher bits with ones. A word of 11 bytes gives one chunk of eight and one of three,
            // the rest of it zero.
            for (std::size_t i = at; i < std::min(n, at + 8); ++i)
                chunk |= std::uint64_t(static_cast<unsigned char>(word[i])) << (8 * (i - at));
            if (at == 0) first = chunk;
            expected = wordhash::mix(expected, chunk);
        }
        // For up to eight bytes the mixed value is dropped and the single chunk is hashed with the
        // length. An empty word thus uses a chunk of 0 and a length of 0.
        expected = n <= 8 ? wordhash::short8(first, n) : wordhash::finish(expected, n);
        const std::vector<char> exact(word.begin(), word.end()); // nothing readable past the end
        EXPECT_EQ(wordhash::of(exact.data(), n), expected) << "length " << n;
        EXPECT_EQ(wordhash::head(exact.data(), n), first) << "length " << n;
        // The padding is deliberately not zero: if any of it got into the hash or the head, the
        // result would differ from the zero-padded one.
        const std::string padded = word + std::string(8, char(0xAA));
        EXPECT_EQ(wordhash::ofPadded(padded.data(), n).hash, expected) << "length " << n;
        EXPECT_EQ(wordhash::ofPadded(padded.data(), n).head, first) << "length " << n;
    }
}

} // namespace
} // namespace tesk
