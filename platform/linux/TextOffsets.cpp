/*
 * Converts UTF-8 to UTF-16 once, in the constructor, and records where each character starts, so
 * that later conversions between the two ways of counting are lookups in a sorted table. For "a",
 * U+1F600, "b" the table is 0, 1, 3, 4: three characters and the length. Empty text leaves the
 * single entry 0, so the lookups still have something to read.
 */
#include "platform/linux/TextOffsets.h"

#include <algorithm>
#include <cstdint>

namespace tesk::platform::linuxdesktop {

namespace {

// Decodes one UTF-8 sequence at `i` and advances past it. A malformed
// sequence (truncated, overlong, a surrogate, beyond U+10FFFF) gives U+FFFD
// for its first byte.
char32_t decode(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return std::uint8_t(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    const int extra = (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : 0;
    char32_t c = b0 & (0x3F >> extra);
    bool ok = extra > 0 && i + std::size_t(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
        const std::uint8_t b = byte(i + std::size_t(k));
        ok = (b & 0xC0) == 0x80;
        c = (c << 6) | (b & 0x3F);
    }
    // The smallest value each sequence length may carry. C0 80 decodes to 0, below 0x80, so it is
    // rejected as overlong.
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (!ok || c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += std::size_t(extra) + 1;
    return c;
}

} // namespace

TextOffsets::TextOffsets(std::string_view utf8) {
    starts_.reserve(utf8.size() + 1);
    text_.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        starts_.push_back(int(text_.size()));
        char32_t c = decode(utf8, i);
        if (c > 0xFFFF) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            c -= 0x10000;
            text_.push_back(char16_t(0xD800 + (c >> 10)));
            text_.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            text_.push_back(char16_t(c));
        }
    }
    starts_.push_back(int(text_.size()));
}

int TextOffsets::utf16At(int character) const {
    return starts_[std::size_t(std::clamp(character, 0, characters()))];
}

int TextOffsets::characterAt(int utf16) const {
    // The last character whose start is at or before the offset.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), std::max(utf16, 0));
    int index = int(it - starts_.begin()) - 1;
    return std::clamp(index, 0, characters());
}

int TextOffsets::characterEndAt(int utf16) const {
    // With starts 0, 1, 3, 4, offset 2 gives character 2 here but character 1 in characterAt, so a
    // range ending inside a pair includes the whole pair.
    auto it = std::lower_bound(starts_.begin(), starts_.end(), std::max(utf16, 0));
    return std::min(int(it - starts_.begin()), characters());
}

} // namespace tesk::platform::linuxdesktop
