#pragma once
// Text helpers shared by the language engine: UTF-16 ranges, conversions
// between UTF-8 and UTF-16, and Unicode lowercasing (ICU underneath).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

// (location, length) in UTF-16 code units of the text it refers to.
struct TextRange {
    int location = 0;
    int length = 0;

    int end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
    // True when the two ranges share at least one code unit.
    bool overlaps(const TextRange& o) const {
        return location < o.end() && o.location < end() && length > 0 && o.length > 0;
    }
};

// Conversions replace ill-formed input (invalid UTF-8, lone surrogates) with
// U+FFFD instead of failing.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// Full Unicode lowercase mapping, locale independent.
std::string lowercased(std::string_view utf8);
std::u16string lowercased(std::u16string_view utf16);

// Number of extended grapheme clusters (what a reader counts as characters).
std::size_t characterCount(std::string_view utf8);

// Where each of the first `limit` extended grapheme clusters of the text
// ends (UTF-16 offsets, ascending).
std::vector<int> characterEnds(std::u16string_view text, std::size_t limit = SIZE_MAX);

} // namespace tesk
