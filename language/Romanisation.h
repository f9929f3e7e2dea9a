#pragma once
// Pairs a word's Chinese characters with its romanisation: pinyin (tone
// marks, cut by a syllable grammar) or Jyutping (tone digits, cut at spaces).

#include "language/Entry.h"
#include "language/Lang.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesk::Romanisation {

using Piece = std::pair<std::string, int>; // syllable as written, tone

// The entry's word in `lang` as syllables; absent when characters and
// syllables do not pair up.
std::optional<std::vector<Syllable>> syllables(const Entry& entry, const Lang& lang);

// Any characters with their pinyin, as the page's sentence translations
// arrive (characters are extended grapheme clusters).
std::optional<std::vector<Syllable>> syllables(std::string_view chars, std::string_view roman,
                                               const Lang& lang);

std::optional<std::vector<Piece>> pinyin(std::string_view text);
std::vector<Piece> jyutping(std::string_view text);

// The extended grapheme clusters of a UTF-8 text.
std::vector<std::string> characters(std::string_view text);

// Length of the prefix of `plain` (lowercase base letters, "v" for ü) that
// the pinyin syllable grammar matches; 0 when none.
std::size_t syllablePrefix(std::string_view plain);

} // namespace tesk::Romanisation
