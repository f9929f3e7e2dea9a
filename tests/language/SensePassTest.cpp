// The sense pass: phrases, possessives, left-out words, and the questions
// and answers exchanged with the page.

#include "FixtureGlossary.h"
#include "IcuReference.h"
#include "language/UnitMasks.h"
#include "language/WordHash.h"
#include "language/Words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace tesk {
namespace {

using test::ens;
using namespace std::string_literals;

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
    for (auto& c : cases)
        EXPECT_EQ(shownTexts(c.text, g.find(c.text)), c.shown) << toUtf8(c.text);
}

TEST(SensePass, PhrasesClaimTheirWordsLongestFirstWithinAClause) {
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
    auto& phrases = g.phrases();
    ASSERT_EQ(phrases.size(), 5u);
    EXPECT_EQ(phrases[0].words, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(phrases[1].words, (std::vector<std::string>{"ice", "cream"}));
    EXPECT_EQ(phrases[2].words, (std::vector<std::string>{"ice", "cream"})); // from ice-cream
    EXPECT_EQ(phrases[3].words, (std::vector<std::string>{"it’s"}));         // never matches
    EXPECT_EQ(phrases[4].words, (std::vector<std::string>{"don't"}));
    g.setWords({}, {}, true);
    EXPECT_TRUE(g.find(u"it’s").empty());
    EXPECT_EQ(ens(g.find(u"Ice-cream")), std::vector<std::string>{"ice cream"});
    // A phrase of one word matches whatever follows it, and at the text's end.
    EXPECT_EQ(ens(g.find(u"don't")), std::vector<std::string>{"ice cream"});
    EXPECT_EQ(ens(g.find(u"I don't know")), std::vector<std::string>{"ice cream"});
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
    EXPECT_EQ(g->pending[0], (SenseQuestion{text, {{0, 5}, {10, 14}}}));
    g->find(text);
    EXPECT_EQ(g->pending.size(), 1u); // already asked
    EXPECT_TRUE(g->asked.count(text));
}

TEST(SensePass, AnswersReplaceTheRulesChoice) {
    auto g = test::fixtureGlossary();
    g->smart = true;
    std::u16string text = u"Close the time";
    g->answers[text] = {std::string("near"), std::nullopt};
    EXPECT_EQ(ens(g->find(text)), std::vector<std::string>{"near"});
    EXPECT_TRUE(g->pending.empty());
    g->answers[text] = {std::string("no such key")};
    EXPECT_EQ(ens(g->find(text)), std::vector<std::string>{"time"}); // the second keeps the rules
    g->answers[text] = {std::nullopt, std::string("close"), std::string("extra")};
    EXPECT_EQ(ens(g->find(text)), std::vector<std::string>{"close"});
    g->smart = false; // answers are not read at all
    EXPECT_EQ(ens(g->find(text)), (std::vector<std::string>{"close", "time"}));
}

TEST(SensePass, QuestionLimits) {
    auto g = test::fixtureGlossary();
    g->smart = true;
    std::u16string longText = u"time" + std::u16string(597, u' ');
    ASSERT_EQ(longText.size(), 601u);
    g->find(longText);
    EXPECT_TRUE(g->pending.empty());
    EXPECT_FALSE(g->asked.count(longText));
    longText.pop_back(); // 600 units: asked
    g->find(longText);
    EXPECT_EQ(g->pending.size(), 1u);

    g->mayAsk = false;
    g->find(u"time please");
    EXPECT_EQ(g->pending.size(), 1u);
    EXPECT_FALSE(g->asked.count(u"time please"));
    g->mayAsk = true;

    for (int i = 0; i < 40; ++i)
        g->find(u"time " + toUtf16(std::to_string(i)));
    EXPECT_EQ(g->pending.size(), 32u);
    EXPECT_TRUE(g->asked.count(u"time 39")); // surplus texts are marked asked, not queued
}

TEST(SensePass, OutsideTextNeverBreaksIt) {
    // The glossary-only pass reads any text, even the first it is given
    // and an empty one.
    for (const std::u16string& text : {u""s, u"a"s, u"you"s}) {
        auto fresh = test::fixtureGlossary();
        EXPECT_EQ(fresh->senses(text).size(), text == u"you" ? 1u : 0u);
    }
    auto g = test::fixtureGlossary();
    g->smart = true;
    std::u16string nasty = u"\xD800 you \xDC00\u0000coffee\u202Ex"s;
    EXPECT_EQ(ens(g->find(nasty)), (std::vector<std::string>{"you", "coffee"}));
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
        const std::u16string text = test::randomText(rng, round % 2 ? 90 : 12);
        std::vector<TextRange> expected;
        const auto words = Words::all(text);
        auto token = [&](std::size_t i) {
            return toUtf8(lowercased(
                text.substr(std::size_t(words[i].location), std::size_t(words[i].length))));
        };
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::string t = token(i);
            if (t == "ice" && i + 1 < words.size() && token(i + 1) == "cream" &&
                !Words::hasClauseBreak(text, words[i].end(), words[i + 1].location)) {
                expected.push_back({words[i].location, words[i + 1].end() - words[i].location});
                ++i;
            } else if (g.byKey(t)) {
                expected.push_back(words[i]);
            }
        }
        if (characterEnds(text, 2).size() < 2) expected.clear();
        std::vector<TextRange> found;
        for (auto& match : g.find(text))
            found.push_back(match.range);
        ASSERT_EQ(found, expected) << toUtf8(text);
    }
}

// The positions of a mask's set bits, as the reader lists a text's word
// edges: every bit in order, from the given base, and nothing written
// beyond the room the caller keeps (the count plus eight).
TEST(UnitMasks, SetPositionsListsEveryBitInOrder) {
    std::mt19937_64 rng(5);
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
        for (std::uint64_t m = mask; m != 0; m &= m - 1)
            expected.push_back(640 + std::uint32_t(std::countr_zero(m)));
        constexpr std::uint32_t guard = 0xDEADBEEF;
        std::vector<std::uint32_t> out(3 + 64 + 8 + 4, guard);
        std::uint32_t* const first = out.data() + 3;
        std::uint32_t* const end = unitmasks::setPositions(mask, 640, first);
        ASSERT_EQ(std::vector<std::uint32_t>(first, end), expected) << std::hex << mask;
        for (std::size_t i = 0; i < out.size(); ++i) {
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
            const std::size_t room = 2 * (n / 2 + 2) + unitmasks::runsPastEnd;
            std::vector<std::uint64_t> plainAlnum(blocks + 1, ~0ULL), plainOther(blocks + 1, ~0ULL);
            std::string plainLowered(blocks * 64 + 8, '?');
            std::vector<std::uint32_t> plainRuns(room + 4, guard);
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
                ASSERT_EQ(lowered.substr(0, n), plainLowered.substr(0, n))
                    << name << ", length " << n;
                ASSERT_EQ(lowered.substr(blocks * 64), plainLowered.substr(blocks * 64))
                    << name << ": nothing written past the blocks, length " << n;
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
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string word;
        for (std::size_t i = 0; i < n; ++i)
            word += char(byte(rng));
        std::uint64_t expected = wordhash::seed, first = 0;
        for (std::size_t at = 0; at < n; at += 8) {
            std::uint64_t chunk = 0;
            for (std::size_t i = at; i < std::min(n, at + 8); ++i)
                chunk |= std::uint64_t(static_cast<unsigned char>(word[i])) << (8 * (i - at));
            if (at == 0) first = chunk;
            expected = wordhash::mix(expected, chunk);
        }
        expected = n <= 8 ? wordhash::short8(first, n) : wordhash::finish(expected, n);
        const std::vector<char> exact(word.begin(), word.end()); // nothing readable past the end
        EXPECT_EQ(wordhash::of(exact.data(), n), expected) << "length " << n;
        EXPECT_EQ(wordhash::head(exact.data(), n), first) << "length " << n;
        const std::string padded = word + std::string(8, char(0xAA));
        EXPECT_EQ(wordhash::ofPadded(padded.data(), n).hash, expected) << "length " << n;
        EXPECT_EQ(wordhash::ofPadded(padded.data(), n).head, first) << "length " << n;
    }
}

} // namespace
} // namespace tesk
