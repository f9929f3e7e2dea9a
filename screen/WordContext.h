#pragma once
// The text around a glossary match: the sentence that holds it and whether a
// word boundary lies directly before and after it. Offsets are UTF-16 code
// units, the unit of the glossary's ranges.

#include "language/Text.h"
#include "screen/Found.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tesk {

// The sentence that contains the range, its white space collapsed to single
// spaces, cut to its first 300 characters. A sentence ends at ".", "!" or
// "?" (which belong to it) or at a line feed or a character outside the
// Basic Multilingual Plane (which do not).
std::u16string sentenceAround(std::u16string_view text, TextRange range);

// Whether the text's edge or white space lies directly before and after the
// range.
Gaps gapsAround(std::u16string_view text, TextRange range);

// Screen-text helpers shared by the readers.
namespace screentext {
// White space or a line break, as one UTF-16 code unit (never a surrogate).
bool isSpace(char16_t c);
// The number of characters (extended grapheme clusters) of the text.
std::size_t characterCount(std::u16string_view text);
// The first `count` characters of the text.
std::u16string_view firstCharacters(std::u16string_view text, std::size_t count);
// The two steps of sentenceAround: where the sentence lies in the text, and
// its collapsed, cut form. Matches in one sentence share the span, so a
// caller may build the sentence once for all of them.
TextRange sentenceSpan(std::u16string_view text, TextRange range);
std::u16string collapsedSentence(std::u16string_view text, TextRange span);

// sentenceSpan for the ranges of one text asked in text order, as the
// glossary gives its matches. A range that ends no later than the previous
// range's sentence walk stopped, with no sentence break between the two
// starts, has the previous span: only the text between the two starts is
// looked at, not the whole sentence again. Any other range is walked afresh.
// The text must outlive the object.
class SentenceSpans {
public:
    explicit SentenceSpans(std::u16string_view text) : text_(text) {}
    TextRange operator()(TextRange range);

private:
    std::u16string_view text_;
    bool any_ = false;
    long long location_ = 0, end_ = 0; // the previous range, kept inside the text
    long long stop_ = 0;               // the first break at or after end_, or the size
    TextRange span_;
};
} // namespace screentext

} // namespace tesk
