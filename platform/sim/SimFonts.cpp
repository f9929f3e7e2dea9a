/*
 * Measures text by decoding it, adding up a width in ems for each code point and scaling the sum
 * by the font size.
 */
#include "platform/sim/SimFonts.h"

namespace tesk::platform::sim {

namespace {

// Decodes UTF-8 leniently: a malformed byte counts as one character.
template <typename F> void eachCodePoint(std::string_view s, F f) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + std::size_t(extra) >= s.size()) {
            f(char32_t(0xFFFD));
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: for E4 BD A0 the mask is 0x0F, and the bytes
        // combine to 0x4F60.
        char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto n = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((n >> 6) != 2) ok = false;
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            f(char32_t(0xFFFD));
            // Skipping one byte, not the whole sequence, keeps a valid character that follows a
            // bad lead byte.
            ++i;
            continue;
        }
        f(c);
        i += std::size_t(extra) + 1;
    }
}

} // namespace

double SimFonts::ems(char32_t c) {
    if (c == U' ') return 0.25;
    bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 1.0 : 0.5;
}

Size SimFonts::measure(std::string_view text, const Font& font) const {
    ++measures_;
    double width = 0;
    eachCodePoint(text, [&](char32_t c) { width += ems(c); });
    // A wide character, a space and a letter sum to 1.75 ems: 17.5 at size 10, or 19.25 in the
    // semibold system font.
    width *= font.size;
    if (font.isSystem() && font.weight == FontWeight::semibold) width *= 1.1;
    return {width, 1.2 * font.size};
}

} // namespace tesk::platform::sim
