#include "language/OwnWords.h"
#include "IcuReference.h"
#include "language/Glossary.h"

#include <gtest/gtest.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

namespace tesk {
namespace {

std::vector<std::u16string> texts(std::u16string_view text, const std::vector<TextRange>& ranges) {
    std::vector<std::u16string> out;
    for (auto& r : ranges)
        out.emplace_back(text.substr(std::size_t(r.location), std::size_t(r.length)));
    return out;
}

bool isAsciiLetterOrDigit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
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

// Keys are compared four units at a time, the last four read from the
// key's end: keys of every length from 1 to 17 (letters, digits and
// punctuation, several sharing their first two characters) against texts
// that spell a key with one unit changed at each place (a case change, a
// neighbouring letter, a non-ASCII letter), cut short, or followed by a
// word character or not. Both matches and matchAt must give what ICU gives.
TEST(OwnWords, KeysOfEveryLengthMatchAsIcuDoes) {
    const std::string spelling = "ab-c1 De.fg+hij_kl";
    std::vector<std::string> keys;
    for (std::size_t n = 17; n >= 1; --n)
        keys.push_back(spelling.substr(0, n));
    keys.push_back("abzzzz"); // the same first two characters, further down the list
    auto own = OwnWords::make(keys);
    ASSERT_TRUE(own);
    ASSERT_TRUE(own->matchesAlongWords());
    for (const std::string& key : keys) {
        const std::u16string word = toUtf16(key);
        std::vector<std::u16string> spelled = {word, word.substr(0, word.size() - 1)};
        for (std::size_t i = 0; i < word.size(); ++i) {
            for (char16_t change : {char16_t(word[i] ^ 0x20), char16_t(word[i] + 1), u'\u00e9'}) {
                std::u16string changed = word;
                changed[i] = change;
                spelled.push_back(changed);
            }
        }
        for (const std::u16string& body : spelled) {
            for (std::u16string_view after : {u"", u" ", u"x", u"_", u"\u00e9", u"+", u"9"}) {
                const std::u16string text = body + std::u16string(after);
                const auto expected = own->matchesWithIcu(text);
                ASSERT_EQ(own->matches(text), expected) << toUtf8(text);
                if (!isAsciiLetterOrDigit(text[0])) continue; // matchAt's precondition
                const int atStart =
                    !expected.empty() && expected[0].location == 0 ? expected[0].end() : 0;
                const auto at = own->matchAt(text, 0);
                ASSERT_EQ(at.end, atStart) << toUtf8(text);
                // The key named is the one that matched: its spelling, ASCII
                // case ignored, is the match's.
                if (at.end > 0) {
                    ASSERT_EQ(lowercased(toUtf8(text.substr(0, std::size_t(at.end)))),
                              lowercased(keys.at(at.key)))
                        << toUtf8(text);
                }
            }
        }
    }
}

// Which characters send a text to ICU, for every code point from 0x80 on
// (a surrogate pair for those above the BMP), against the definition: the
// character changes when case-folded and its full folding holds an ASCII
// character.
TEST(OwnWords, FoldsToAsciiForExactlyTheCharactersThatFoldToAscii) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeSet changes(u"[:Changes_When_Casefolded:]", status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        char16_t units[2];
        int32_t length = 0;
        U16_APPEND_UNSAFE(units, length, c);
        bool expected = false;
        if (changes.contains(c)) {
            char16_t folded[8];
            UErrorCode e = U_ZERO_ERROR;
            const int32_t n = u_strFoldCase(folded, 8, units, length, U_FOLD_CASE_DEFAULT, &e);
            ASSERT_TRUE(U_SUCCESS(e));
            expected = std::any_of(folded, folded + n, [](char16_t f) { return f < 0x80; });
        }
        ASSERT_EQ(OwnWords::foldsToAscii(std::u16string_view(units, std::size_t(length)), 0),
                  expected)
            << "U+" << std::hex << c;
    }
}

// Both hand-written paths (the matcher on its own, and the matching that
// Glossary::find does while it reads words) against ICU. The glossary is
// empty, so everything find returns is an own word.
TEST(OwnWords, FastPathsAgreeWithIcuOnRandomInput) {
    std::mt19937 rng(42);
    const std::vector<std::string> pool = {
        "a",   "ab",        "abc",  "b",         "k",    "s",       "ss", "ff", "i",
        "ca",  "c++",       "a b",  "a-b",       "o'k",  "0",       "7a", "_a", "#1",
        "a'b", "ice cream", "it’s", "caf\u00e9", "中文", "k\u0301", "a_b"};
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
                         [](auto& a, auto& b) { return characterCount(a) > characterCount(b); });
        auto own = OwnWords::make(keys);
        ASSERT_TRUE(own);
        Glossary glossary({});
        std::vector<Entry> words;
        for (auto& k : keys) {
            Entry word;
            word.en = k;
            word.zh = "词";
            words.push_back(word);
        }
        glossary.setWords(words, {}, false);
        for (int t = 0; t < 10; ++t) {
            // Half the texts hold one of the keys between random pieces,
            // in its own case or upper case, so that long keys match too.
            std::u16string text = test::randomText(rng, 16);
            if (t % 2 == 1) {
                std::u16string key = toUtf16(keys[std::size_t(rng()) % keys.size()]);
                if (rng() % 2) {
                    for (char16_t& c : key)
                        c = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
                }
                text += key + test::randomText(rng, 6);
            }
            auto expected = own->matchesWithIcu(text);
            ASSERT_EQ(own->matches(text), expected)
                << "text: " << toUtf8(text) << " first key: " << keys[0];
            // find skips texts of fewer than two characters, and matches
            // whose lowercased text is no key (the long s matching "s").
            if (characterEnds(text, 2).size() < 2) expected.clear();
            std::erase_if(expected, [&](const TextRange& r) {
                auto matched =
                    toUtf8(lowercased(text.substr(std::size_t(r.location), std::size_t(r.length))));
                return std::none_of(keys.begin(), keys.end(),
                                    [&](auto& k) { return lowercased(k) == matched; });
            });
            std::vector<TextRange> found;
            for (auto& match : glossary.find(text))
                found.push_back(match.range);
            ASSERT_EQ(found, expected) << "text: " << toUtf8(text) << " first key: " << keys[0];
        }
    }
}

} // namespace
} // namespace tesk
