/*
 * Checks the text functions that look around a word: whether a gap lies on either side, and which
 * sentence holds it. Ranges are a location and a length in UTF-16 code units, so an emoji counts
 * as two. The first tests compare tables of text with expected answers. The last one uses the
 * plain sentenceSpan as the reference for SentenceSpans, an object that answers many ranges over
 * one text.
 */
#include "screen/WordContext.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesk {
namespace {

std::u16string repeat(std::u16string_view piece, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// before and after are the expected answers: true where the range meets white space or an end of
// the text.
struct GapCase {
    std::u16string text;
    TextRange range;
    bool before;
    bool after;
};

TEST(GapsAround, EdgesSpacesAndNeighbours) {
    const GapCase cases[] = {
        {u"book here", {0, 4}, true, true},         // text start
        {u"a book", {2, 4}, true, true},            // text end
        {u"a book.", {2, 4}, true, false},          // full stop after
        {u"red-book", {0, 3}, true, false},         // hyphen after
        {u"xbook", {1, 4}, false, true},            // letter before
        {u"a\tbook\nx", {2, 4}, true, true},        // tab and line feed
        {u"a\u00A0book\u2028", {2, 4}, true, true}, // no-break space, line separator
        {u"\U0001F600book", {2, 4}, false, true},   // emoji: a surrogate is no space
        {u"book", {0, 10}, true, true},             // range past the end
    };
    for (const auto& c : cases) {
        Gaps g = gapsAround(c.text, c.range);
        EXPECT_EQ(g.before, c.before) << c.range.location;
        EXPECT_EQ(g.after, c.after) << c.range.location;
    }
}

// sentence is the expected result: closing mark kept, blanks trimmed at both ends and inner runs
// turned into one space.
struct SentenceCase {
    std::u16string text;
    TextRange range;
    std::u16string sentence;
};

TEST(SentenceAround, TerminatorsLinesAndSpaces) {
    // Full stops, question marks, exclamation marks, line feeds and emoji bound a sentence; a
    // comma does not. The range need not match a word: {15, 4} starts at the third letter of
    // "book" and still finds its sentence.
    const SentenceCase cases[] = {
        {u"Book here. More", {0, 4}, u"Book here."},
        {u"First one. A red book. Next", {13, 3}, u"A red book."},
        {u"Is it a book? Yes", {8, 4}, u"Is it a book?"},
        {u"Wow, a book! Yes", {7, 4}, u"Wow, a book!"},
        {u"Title line.\nsecond book here\nthird", {19, 4}, u"second book here"},
        {u"  the\t\tbig   book  ", {15, 4}, u"the big book"},
        {u"\U0001F600the book\U0001F600 more", {6, 4}, u"the book"},
        {u"the book", {4, 100}, u"the book"},
        {u"end.", {0, 3}, u"end."},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sentenceAround(cases[i].text, cases[i].range), cases[i].sentence) << i;
}

TEST(SentenceAround, CutsAfterCollapsingToThreeHundredCharacters) {
    // 200 words of "ab" with two spaces between: 600 characters collapse to
    // 599, then the first 300 are kept.
    std::u16string text = repeat(u"ab  ", 200);
    std::u16string sentence = sentenceAround(text, {0, 2});
    // "ab " repeated 100 times fills the 300 exactly, so the last character kept is a space. The
    // cut comes after trimming and is not trimmed again.
    EXPECT_EQ(sentence.size(), 300u);
    EXPECT_EQ(sentence.substr(0, 6), u"ab ab ");

    // Characters, not code units: "é" as e + combining accent is one.
    std::u16string accented = repeat(u"e\u0301", 400);
    std::u16string cut = sentenceAround(accented, {0, 2});
    // 300 characters of two code units each. A cut by code units would stop at 300 and keep half
    // as many.
    EXPECT_EQ(cut.size(), 600u);
    EXPECT_EQ(screentext::characterCount(cut), 300u);
}

TEST(SentenceAround, OutOfRangeLocationsStayInsideTheText) {
    // Location 50 in a text of 6 and location -3 are both brought into the text; the empty text
    // gives an empty sentence.
    EXPECT_EQ(sentenceAround(u"a book", {50, 4}), u"a book");
    EXPECT_EQ(sentenceAround(u"a book", {-3, 2}), u"a book");
    EXPECT_EQ(sentenceAround(u"", {0, 0}), u"");
}

TEST(SentenceSpans, GiveSentenceSpanForRangesInAnyOrder) {
    const std::u16string texts[] = {
        u"One. Two book here! x",   u"a.b.c",
        u"line one\nline two. end", u"\U0001F600ab cd\U0001F600",
        u"no breaks at all",        u"",
    };
    for (const auto& text : texts) {
        std::vector<TextRange> ranges;
        // Starts one before the text and ends one past it, with negative and zero lengths too.
        // Even the empty text gives 3 × 7 = 21 ranges, hence 441 pairs.
        for (int location = -1; location <= int(text.size()) + 1; ++location)
            for (int length = -1; length <= 5; ++length)
                ranges.push_back({location, length});
        // Every pair, and every range in text order after the one before.
        for (const auto& first : ranges)
            for (const auto& second : ranges) {
                // A new object for each pair, so the second answer can be affected by the first
                // range and by nothing else.
                screentext::SentenceSpans spans(text);
                EXPECT_EQ(spans(first), screentext::sentenceSpan(text, first));
                EXPECT_EQ(spans(second), screentext::sentenceSpan(text, second))
                    << first.location << "+" << first.length << ", " << second.location << "+"
                    << second.length;
            }
        // One object for the whole walk, so anything it keeps between calls builds up over many
        // ranges.
        screentext::SentenceSpans spans(text);
        for (const auto& range : ranges)
            EXPECT_EQ(spans(range), screentext::sentenceSpan(text, range))
                << range.location << "+" << range.length;
    }
}

} // namespace
} // namespace tesk
