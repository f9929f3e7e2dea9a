/*
 * Checks how romanised text is cut into syllables with tones and paired with the characters of a
 * word. The pinyin and jyutping splitters are tested alone first, then through syllables, which
 * picks the text and splitter by language and needs as many pieces as characters. The grammar
 * behind the pinyin cuts is compared with an equivalent ICU pattern on random letters.
 */
#include "language/Romanisation.h"
#include "IcuReference.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

using Pieces = std::vector<Romanisation::Piece>;

TEST(Romanisation, Pinyin) {
    // Each piece is the lowercased syllable and its tone, 0 where no vowel carries a tone mark;
    // the dots of ü are not one. No value means that the text cannot be read as pinyin, which
    // differs from the empty list given for text with only separators. In "fāngàn" the g goes to
    // the second syllable because a vowel follows it, giving fān and gàn.
    struct Case {
        std::string text;
        std::optional<Pieces> pieces;
    } cases[] = {
        {"Běijīng", Pieces{{"běi", 3}, {"jīng", 1}}},
        {"nǐ hǎo", Pieces{{"nǐ", 3}, {"hǎo", 3}}},
        {"Xī'ān", Pieces{{"xī", 1}, {"ān", 1}}},
        {"Xī’ān", Pieces{{"xī", 1}, {"ān", 1}}},
        {"xiān", Pieces{{"xiān", 1}}},
        {"ma", Pieces{{"ma", 0}}},
        {"lǜ", Pieces{{"lǜ", 4}}},
        {"nü", Pieces{{"nü", 0}}},
        {"fāngàn", Pieces{{"fān", 1}, {"gàn", 4}}},
        // A final n before a vowel starts the next syllable, even where a
        // reader of Chinese would cut after it (晚安).
        {"wǎnān", Pieces{{"wǎ", 3}, {"nān", 1}}},
        {"péngyou", Pieces{{"péng", 2}, {"you", 0}}},
        {"xǐhuan", Pieces{{"xǐ", 3}, {"huan", 0}}},
        {"Zhōngguó", Pieces{{"zhōng", 1}, {"guó", 2}}},
        {"tiān'ānmén", Pieces{{"tiān", 1}, {"ān", 1}, {"mén", 2}}},
        {"yì-bǎi", Pieces{{"yì", 4}, {"bǎi", 3}}},
        {"e\u0301r", Pieces{{"e\u0301r", 2}}}, // a decomposed mark counts as the marked vowel
        {"", Pieces{}},
        {" - ", Pieces{}},
        {"ma5", std::nullopt},
        {"ng", std::nullopt},
        {"ê", std::nullopt},
        {"中文", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(Romanisation::pinyin(c.text), c.pieces) << c.text;
}

TEST(Romanisation, Jyutping) {
    // Here syllables are cut at spaces alone and the tone is the digit at the end, so "aa" without
    // a digit has tone 0, and runs of spaces add no pieces.
    EXPECT_EQ(Romanisation::jyutping("nei5 hou2"), (Pieces{{"nei5", 5}, {"hou2", 2}}));
    EXPECT_EQ(Romanisation::jyutping("  aa  m4 "), (Pieces{{"aa", 0}, {"m4", 4}}));
    EXPECT_EQ(Romanisation::jyutping("   "), Pieces{});
}

TEST(Romanisation, SyllablesPairCharactersWithRomanisation) {
    Entry friendEntry{"friend", "朋友", "péngyou", "朋友", "pang4 jau5", {}, {}, {}};
    auto zh = Romanisation::syllables(friendEntry, Lang::mandarin());
    ASSERT_TRUE(zh);
    EXPECT_EQ(*zh, (std::vector<Syllable>{{"朋", "péng", 2}, {"友", "you", 0}}));
    auto yue = Romanisation::syllables(friendEntry, Lang::cantonese());
    ASSERT_TRUE(yue);
    EXPECT_EQ((*yue)[1], (Syllable{"友", "jau5", 5}));

    // "péngyouxī" gives three syllables for two characters, and "pang4 jau5" two for one
    // character. A pair that does not line up gives no result rather than a partial one.
    Entry mismatch{"x", "朋友", "péngyouxī", "朋", "pang4 jau5", {}, {}, {}};
    EXPECT_FALSE(Romanisation::syllables(mismatch, Lang::mandarin()));
    EXPECT_FALSE(Romanisation::syllables(mismatch, Lang::cantonese()));
    Entry digits{"x", "吗", "ma5", "", "", {}, {}, {}};
    EXPECT_FALSE(Romanisation::syllables(digits, Lang::mandarin()));
    Entry empty{"x", "", "", "", "", {}, {}, {}};
    // No characters and no syllables do line up, so the empty word gives an empty list. In the
    // language shown whole, further down, the same entry gives no result.
    EXPECT_EQ(Romanisation::syllables(empty, Lang::mandarin()), std::vector<Syllable>{});

    // Characters are extended grapheme clusters.
    EXPECT_EQ(Romanisation::characters("a\u0301👍🏽中"),
              (std::vector<std::string>{"a\u0301", "👍🏽", "中"}));

    // Other languages show the word whole.
    std::vector<Lang::Info> list = {{"ja", "Japanese", "", "", std::nullopt}};
    auto ja = Lang::from("ja", list);
    ASSERT_TRUE(ja);
    EXPECT_EQ(Romanisation::syllables(friendEntry, *ja),
              (std::vector<Syllable>{{"朋友", "péngyou", 0}}));
    EXPECT_FALSE(Romanisation::syllables(empty, *ja));
}

// The syllable grammar, written out as the ICU expression it stands for.
std::u16string syllablePattern() {
    // The two-letter initials stand before the single letters, and the initial may be missing, so
    // that "an" is a syllable too. The anchor allows a match at the start of the text only.
    std::u16string p = u"^(?:zh|ch|sh|[bpmfdtnlgkhjqxrzcsyw])?(?:";
    // ICU takes the first alternative that fits, not the longest, so a final must come before any
    // shorter one it begins with: "iang", "ian", "ia", "i". With "ia" first, "liang" would match
    // only "lia".
    const char* finals[] = {"iang", "iong", "uang", "ueng", "uai", "uan", "van", "iao",
                            "ian",  "ang",  "eng",  "ing",  "ong", "ai",  "ei",  "ao",
                            "ou",   "an",   "en",   "in",   "un",  "vn",  "ia",  "ie",
                            "iu",   "ua",   "ui",   "uo",   "ue",  "ve",  "er",  "a",
                            "o",    "e",    "i",    "u",    "v"};
    bool first = true;
    for (auto f : finals) {
        if (!first) p += u'|';
        first = false;
        p += toUtf16(f);
    }
    return p + u")";
}

TEST(Romanisation, SyllableGrammarAgreesWithIcu) {
    const std::u16string pattern = syllablePattern();
    const std::string alphabet = "abceghinoursvzxy";
    std::mt19937 rng(3);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 6);
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        for (int n = length(rng); n > 0; --n)
            s += alphabet[pick(rng)];
        auto icu = test::icuMatches(pattern, toUtf16(s));
        // Since the pattern is anchored, there is at most one match, and its length is the prefix
        // length; no match stands for 0.
        std::size_t expected = icu.empty() ? 0 : std::size_t(icu[0].length);
        ASSERT_EQ(Romanisation::syllablePrefix(s), expected) << s;
    }
}

} // namespace
} // namespace tesk
