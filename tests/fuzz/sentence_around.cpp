// The sentence around a word on screen. The input holds a count of ranges
// (first byte, up to 8), that many ranges (a signed 16-bit location and an
// unsigned 16-bit length each, little-endian), then the text as raw UTF-16
// code units, lone surrogates included: screen text arrives unchecked.

#include "screen/WordContext.h"
#include "tests/fuzz/FuzzKit.h"

#include <algorithm>
#include <vector>

using namespace tesk;

namespace {

int16_t signed16(const std::uint8_t* p) {
    return static_cast<int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void checkSentence(const std::u16string& sentence) {
    auto characters = screentext::characterCount(sentence);
    fuzz::require(characters <= 300, "a sentence is cut to 300 characters");
    if (sentence.empty()) return;
    // The cut may leave a space at the end; nothing else does.
    fuzz::require(!screentext::isSpace(sentence.front()) &&
                      (characters == 300 || !screentext::isSpace(sentence.back())),
                  "a sentence has no white space at its ends");
    for (std::size_t i = 1; i < sentence.size(); ++i)
        fuzz::require(!(screentext::isSpace(sentence[i]) && screentext::isSpace(sentence[i - 1])),
                      "white space is collapsed to single spaces");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t count = data[0] % 9;
    std::size_t at = 1;
    std::vector<TextRange> ranges;
    for (; ranges.size() < count && at + 4 <= size; at += 4)
        ranges.push_back({signed16(data + at), int(data[at + 2] | (data[at + 3] << 8))});
    std::u16string text;
    for (; at + 2 <= size; at += 2)
        text.push_back(char16_t(data[at] | (data[at + 1] << 8)));

    // The glossary gives its matches in text order; the shared walk must
    // find the same sentence as a walk of its own for each of them.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](TextRange a, TextRange b) { return a.location < b.location; });
    screentext::SentenceSpans spans(text);
    for (auto range : ranges) {
        auto span = screentext::sentenceSpan(text, range);
        fuzz::require(span.location >= 0 && span.length >= 0 &&
                          std::size_t(span.end()) <= text.size(),
                      "a sentence lies inside its text");
        fuzz::require(spans(range) == span, "the shared walk finds the same sentence");
        auto sentence = sentenceAround(text, range);
        fuzz::require(sentence == screentext::collapsedSentence(text, span),
                      "sentenceAround is the collapsed span");
        checkSentence(sentence);
        gapsAround(text, range);
    }
    return 0;
}
