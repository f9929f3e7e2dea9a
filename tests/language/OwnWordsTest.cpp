#include "language/OwnWords.h"
#include "IcuReference.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

std::vector<std::u16string> texts(std::u16string_view text, const std::vector<TextRange>& ranges) {
    std::vector<std::u16string> out;
    for (auto& r : ranges)
        out.emplace_back(text.substr(std::size_t(r.location), std::size_t(r.length)));
    return out;
}

TEST(OwnWords, KeysMatchLiterallyWholeWordsAnyCase) {
    struct Case {
        std::vector<std::string> keys; // longest first
        std::u16string text;
        std::vector<std::u16string> found;
    } cases[] = {
        {{"flat white", "flat"}, u"A Flat White and a flat", {u"Flat White", u"flat"}},
        {{"c++"}, u"I like c++ code", {}}, // no word character after the pluses
        {{"c++"}, u"c++", {}},             // nor at the end
        {{"c++"}, u"c++x", {u"c++"}},
        {{"a.b"}, u"aXb a.b", {u"a.b"}},               // the dot is literal
        {{"(x|y)", "x"}, u"x y (x|y)z", {u"x", u"x"}}, // no group, no alternation
        {{"\\E", "q"}, u"q \\E q", {u"q", u"q"}},
        {{"cat"}, u"cats concat cat_ cat", {u"cat"}},
        {{"cat"}, u"é cat中 cat\u0301 😀cat", {u"cat"}},
        {{"ice cream", "ice"}, u"ICE CREAM ice", {u"ICE CREAM", u"ice"}},
        {{"straße"}, u"STRASSE straße", {u"STRASSE", u"straße"}},
    };
    for (auto& c : cases) {
        auto own = OwnWords::make(c.keys);
        ASSERT_TRUE(own);
        EXPECT_EQ(texts(c.text, own->matches(c.text)), c.found) << toUtf8(c.text);
        EXPECT_EQ(own->matches(c.text), own->matchesWithIcu(c.text)) << toUtf8(c.text);
    }
}

TEST(OwnWords, NoKeysNoPattern) {
    EXPECT_FALSE(OwnWords::make({}));
}

TEST(OwnWords, FastPathAgreesWithIcuOnRandomInput) {
    std::mt19937 rng(42);
    const std::vector<std::string> pool = {
        "a",  "ab", "abc", "b",         "k",    "s",         "ss",   "ff",
        "i",  "ca", "c++", "a b",       "a-b",  "o'k",       "0",    "7a",
        "_a", "#1", "a'b", "ice cream", "it’s", "caf\u00e9", "中文", "k\u0301"};
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::string> keys;
        std::uniform_int_distribution<int> count(1, 6);
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        // Mostly ASCII key sets (the fast path), some with non-ASCII keys.
        for (int n = count(rng); n > 0; --n) {
            std::string k = pool[pick(rng)];
            if (round % 3 != 0) {
                bool ascii = true;
                for (unsigned char ch : k)
                    ascii = ascii && ch < 0x80;
                if (!ascii) continue;
            }
            keys.push_back(k);
        }
        if (keys.empty()) keys.push_back("ab");
        std::stable_sort(keys.begin(), keys.end(),
                         [](auto& a, auto& b) { return a.size() > b.size(); });
        auto own = OwnWords::make(keys);
        ASSERT_TRUE(own);
        for (int t = 0; t < 10; ++t) {
            std::u16string text = test::randomText(rng, 16);
            ASSERT_EQ(own->matches(text), own->matchesWithIcu(text))
                << "text: " << toUtf8(text) << " first key: " << keys[0];
        }
    }
}

} // namespace
} // namespace tesk
