#pragma once
// The English word and clause-break patterns of the language engine, as
// hand-written scanners over UTF-16 text that give exactly the matches of the
// ICU expressions they stand for (the tests compare both):
//   word:         [A-Za-z0-9]+(?:['’][A-Za-z]+)?
//   clause break: one of . ! ? , ; : ( ) [ ] " “ ” … | • and the line feed
//   phrase key:   ^[A-Za-z]+(?:[ '’-][A-Za-z]+)+$

#include "language/Text.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::Words {

// The ICU pattern texts, for checks and for callers that need the engine.
extern const std::u16string wordPattern;
extern const std::u16string clauseBreakPattern;
extern const std::u16string phraseKeyPattern;

// The first word that starts at or after `from`.
std::optional<TextRange> nextWord(std::u16string_view text, int from);

// Every word of the text, in order.
std::vector<TextRange> all(std::u16string_view text);

namespace detail {
inline constexpr auto asciiClauseBreaks = [] {
    std::array<bool, 128> table{};
    for (char b : std::string_view(".!?,;:()[]\"|\n"))
        table[std::size_t(b)] = true;
    return table;
}();
} // namespace detail

inline bool isClauseBreak(char16_t c) {
    if (c < 0x80) return detail::asciiClauseBreaks[c];
    return c == u'\u201C' || c == u'\u201D' || c == u'\u2026' || c == u'\u2022';
}
// Whether a clause break stands anywhere in text[from, to).
bool hasClauseBreak(std::u16string_view text, int from, int to);

// Whether the whole key is two or more letter runs joined by a space, an
// apostrophe or a hyphen.
bool isPhraseKey(std::string_view key);

// The words of a UTF-8 text (as UTF-8), for keys and phrases.
std::vector<std::string> split(std::string_view utf8);

} // namespace tesk::Words
