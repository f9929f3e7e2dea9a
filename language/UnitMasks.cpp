#include "language/UnitMasks.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesk::unitmasks {

namespace {

// One unit: whether it is an ASCII letter or digit, whether it is neither
// that nor a space, and its byte.
struct Unit {
    bool alnum;
    bool other;
    unsigned char byte;
};

Unit unit(char16_t c) {
    const char16_t folded = char16_t(c | 0x20);
    const bool letter = folded >= u'a' && folded <= u'z';
    const bool digit = c >= u'0' && c <= u'9';
    const unsigned char byte = c < 0x80 ? static_cast<unsigned char>(letter ? folded : c) : 0xFF;
    return {letter || digit, !(letter || digit) && c != u' ', byte};
}

void plainBlock(const char16_t* units, std::size_t count, std::uint64_t& alnum,
                std::uint64_t& other, char* lowered) {
    alnum = other = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Unit u = unit(units[i]);
        alnum |= std::uint64_t(u.alnum) << i;
        other |= std::uint64_t(u.other) << i;
        lowered[i] = static_cast<char>(u.byte);
    }
}

#if defined(__SSE2__)
// Sixteen units: their alnum and other bits, and their bytes stored.
inline void sixteen(const char16_t* units, std::uint32_t& alnum, std::uint32_t& other,
                    char* lowered) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8));
    const __m128i bit5 = _mm_set1_epi16(0x20);
    // Signed 16-bit compares: units from 0x8000 on are negative and so never
    // in an ASCII range.
    auto classes = [&](__m128i v, __m128i& isAlnum, __m128i& isSpace, __m128i& low) {
        const __m128i folded = _mm_or_si128(v, bit5);
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi16(folded, _mm_set1_epi16('a' - 1)),
                                             _mm_cmplt_epi16(folded, _mm_set1_epi16('z' + 1)));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16('0' - 1)),
                                            _mm_cmplt_epi16(v, _mm_set1_epi16('9' + 1)));
        isAlnum = _mm_or_si128(letter, digit);
        isSpace = _mm_cmpeq_epi16(v, _mm_set1_epi16(' '));
        // Non-ASCII units become 0xFF (or 0 from 0x8000 on, by the saturating
        // pack below): neither is a letter, digit or apostrophe.
        const __m128i ascii =
            _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-128)), _mm_setzero_si128());
        low = _mm_or_si128(_mm_and_si128(ascii, _mm_or_si128(v, _mm_and_si128(letter, bit5))),
                           _mm_andnot_si128(ascii, _mm_set1_epi16(0xFF)));
    };
    __m128i alnumA, spaceA, lowA, alnumB, spaceB, lowB;
    classes(a, alnumA, spaceA, lowA);
    classes(b, alnumB, spaceB, lowB);
    const std::uint32_t isAlnum = std::uint32_t(_mm_movemask_epi8(_mm_packs_epi16(alnumA, alnumB)));
    const std::uint32_t isSpace = std::uint32_t(_mm_movemask_epi8(_mm_packs_epi16(spaceA, spaceB)));
    alnum = isAlnum;
    other = ~(isAlnum | isSpace) & 0xFFFF;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lowered), _mm_packus_epi16(lowA, lowB));
}
#endif

} // namespace

void classify(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other, char* lowered) {
    const std::size_t n = text.size();
    const char16_t* units = text.data();
#if defined(__SSE2__)
    const std::size_t chunks = n / 16;
    if (chunks == 0) {
        if (n > 0) plainBlock(units, n, alnum[0], other[0], lowered);
        return;
    }
    for (std::size_t b = 0, count = blocks(n); b < count; ++b)
        alnum[b] = other[b] = 0;
    auto place = [&](std::size_t at, std::uint32_t a, std::uint32_t o) {
        alnum[at / 64] |= std::uint64_t(a) << (at % 64);
        other[at / 64] |= std::uint64_t(o) << (at % 64);
    };
    for (std::size_t c = 0; c < chunks; ++c) {
        std::uint32_t a, o;
        sixteen(units + c * 16, a, o, lowered + c * 16);
        place(c * 16, a, o);
    }
    // The last units through the sixteen that end the text, which overlap
    // the chunk before: only the new units' bits are kept.
    if (const std::size_t rest = n - chunks * 16; rest > 0) {
        std::uint32_t a, o;
        sixteen(units + n - 16, a, o, lowered + n - 16);
        place(chunks * 16, a >> (16 - rest), o >> (16 - rest));
    }
#else
    const std::size_t whole = n / 64;
    for (std::size_t b = 0; b < whole; ++b)
        plainBlock(units + b * 64, 64, alnum[b], other[b], lowered + b * 64);
    if (const std::size_t rest = n - whole * 64; rest > 0)
        plainBlock(units + whole * 64, rest, alnum[whole], other[whole], lowered + whole * 64);
#endif
}

} // namespace tesk::unitmasks
