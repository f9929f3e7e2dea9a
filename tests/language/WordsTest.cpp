/*
 * Checks how text is cut into words, given as ranges of UTF-16 units. Fixed examples pin the
 * apostrophe rule and the offsets. Random texts then go through both the scanners and ICU, which
 * runs the patterns that Words declares, and the two must agree, so a pattern and its scanner have
 * to change together. The random generators have fixed seeds.
 */
#include "language/Words.h"
#include "IcuReference.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

// A word takes one apostrophe at most, so "rock'n'roll" gives "rock'n" and "roll". Letters must
// follow it: "5's" is one word, but "3'4" is two. An accented letter ends a word, which leaves
// "caf" of "café".
TEST(Words, ApostropheJoinsOneRunOfLetters) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> words;
    } cases[] = {
        {u"don't it’s friend's", {u"don't", u"it’s", u"friend's"}},
        {u"rock'n'roll", {u"rock'n", u"roll"}},
        {u"5's 3'4 o'clock", {u"5's", u"3", u"4", u"o'clock"}},
        {u"café naïve", {u"caf", u"na", u"ve"}},
        {u"😀hello中world", {u"hello", u"world"}},
        {u"end'", {u"end"}},
    };
    for (auto& c : cases) {
        std::vector<std::u16string> got;
        for (auto& r : Words::all(c.text))
            got.push_back(c.text.substr(std::size_t(r.location), std::size_t(r.length)));
        EXPECT_EQ(got, c.words) << toUtf8(c.text);
    }
}

TEST(Words, OffsetsAreUtf16CodeUnits) {
    // The emoji takes units 0 and 1 and the space unit 2, so "see" starts at 3. The two Chinese
    // characters take one unit each, at 7 and 8, which puts "you" at 10.
    std::u16string text = u"😀 see 中文 you";
    auto words = Words::all(text);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], (TextRange{3, 3}));
    EXPECT_EQ(words[1], (TextRange{10, 3}));
}

TEST(Words, ScannersAgreeWithIcuOnRandomText) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 3000; ++round) {
        std::u16string text = test::randomText(rng, 24);
        ASSERT_EQ(Words::all(text), test::icuMatches(Words::wordPattern, text)) << toUtf8(text);

        auto breaks = test::icuMatches(Words::clauseBreakPattern, text);
        std::vector<TextRange> mine;
        for (int i = 0; i < int(text.size()); ++i)
            if (Words::isClauseBreak(text[std::size_t(i)])) mine.push_back({i, 1});
        ASSERT_EQ(mine, breaks) << toUtf8(text);

        int from = round % (int(text.size()) + 1);
        auto next = Words::nextWord(text, from);
        // ICU sees only the rest of the text and counts from its start, so from is added back
        // before comparing.
        auto rest = test::icuMatches(Words::wordPattern,
                                     std::u16string_view(text).substr(std::size_t(from)));
        if (rest.empty()) {
            ASSERT_FALSE(next) << toUtf8(text);
        } else {
            ASSERT_TRUE(next);
            ASSERT_EQ(next->location, rest[0].location + from);
        }
    }
}

TEST(Words, PhraseKeysAgreeWithIcu) {
    std::vector<std::u16string> keys = {u"ice cream",  u"ice",       u"don't",     u"ice-cream",
                                        u"it’s",       u"a  b",      u"a b ",      u" a b",
                                        u"a-b-c",      u"a'b c",     u"a b\n",     u"a b\r\n",
                                        u"a b\n\n",    u"a b\u2028", u"a b\u000B", u"café au lait",
                                        u"twenty one", u"1 2",       u"a\tb",      u""};
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i)
        keys.push_back(test::randomText(rng, 6));
    for (auto& key : keys) {
        bool icu = !test::icuMatches(Words::phraseKeyPattern, key).empty();
        ASSERT_EQ(Words::isPhraseKey(toUtf8(key)), icu) << toUtf8(key);
    }
}

TEST(Words, LongTextWithoutSpacesIsLinear) {
    std::u16string text(200000, u'a');
    text += u"'s";
    auto words = Words::all(text);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].length, 200002);
    // Unpaired surrogates are not letters, so even a long run of them gives no word.
    EXPECT_TRUE(Words::all(std::u16string(100000, u'\xD800')).empty());
}

} // namespace
} // namespace tesk
