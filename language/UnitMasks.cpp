#include "language/UnitMasks.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tesk::unitmasks {

namespace {

// One unit: whether it is an ASCII letter or digit, whether it is neither
// that nor a space, and its byte: the unit itself up to 0xFF (ASCII letters
// lowercased), 0xFF up to 0x7FFF and 0 from 0x8000 on, as the saturating
// pack of the SSE2 path gives.
struct Unit {
    bool alnum;
    bool other;
    unsigned char byte;
};

Unit unit(char16_t c) {
    const char16_t folded = char16_t(c | 0x20);
    const bool letter = folded >= u'a' && folded <= u'z';
    const bool digit = c >= u'0' && c <= u'9';
    const unsigned char byte = c <= 0xFF    ? static_cast<unsigned char>(letter ? folded : c)
                               : c < 0x8000 ? 0xFF
                                            : 0;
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
// Sixteen units: their alnum and other bits, and their bytes stored. The
// units are packed to bytes first (saturating: from 0x100 on they become
// 0xFF, from 0x8000 on 0), so every test runs once over sixteen bytes.
// Bytes from 0x80 on are negative to the signed compares, so no unit
// outside ASCII is taken for a letter, a digit or a space.
inline void sixteen(const char16_t* units, std::uint32_t& alnum, std::uint32_t& other,
                    char* lowered) {
    const __m128i bytes =
        _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8)));
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i folded = _mm_or_si128(bytes, bit5);
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    const auto isAlnum = std::uint32_t(_mm_movemask_epi8(_mm_or_si128(letter, digit)));
    const auto isSpace =
        std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
    alnum = isAlnum;
    other = ~(isAlnum | isSpace) & 0xFFFF;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lowered),
                     _mm_or_si128(bytes, _mm_and_si128(letter, bit5)));
}
#endif

} // namespace

void classify(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other, char* lowered) {
    const std::size_t n = text.size();
    const char16_t* units = text.data();
#if defined(__SSE2__)
    if (n == 0) return;
    if (n < 16) {
        // A short text is read from a zero-padded copy; the padding's bits
        // are cut off (its bytes land in `lowered` past the text).
        char16_t padded[16] = {};
        std::memcpy(padded, units, n * sizeof(char16_t));
        std::uint32_t a, o;
        sixteen(padded, a, o, lowered);
        const std::uint32_t inText = (1U << n) - 1;
        alnum[0] = a & inText;
        other[0] = o & inText;
        return;
    }
    // Four chunks of sixteen make a block; the bits are gathered in
    // registers and each block is stored once.
    const std::size_t chunks = n / 16;
    std::uint64_t blockAlnum = 0, blockOther = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        std::uint32_t a, o;
        sixteen(units + c * 16, a, o, lowered + c * 16);
        const unsigned shift = unsigned(c & 3) * 16;
        blockAlnum |= std::uint64_t(a) << shift;
        blockOther |= std::uint64_t(o) << shift;
        if ((c & 3) == 3) {
            alnum[c / 4] = blockAlnum;
            other[c / 4] = blockOther;
            blockAlnum = blockOther = 0;
        }
    }
    // The last units through the sixteen that end the text, which overlap
    // the chunk before: only the new units' bits are kept.
    const std::size_t rest = n - chunks * 16;
    if (rest > 0) {
        std::uint32_t a, o;
        sixteen(units + n - 16, a, o, lowered + n - 16);
        const unsigned shift = unsigned(chunks & 3) * 16;
        blockAlnum |= std::uint64_t(a >> (16 - rest)) << shift;
        blockOther |= std::uint64_t(o >> (16 - rest)) << shift;
    }
    if ((chunks & 3) != 0 || rest > 0) {
        alnum[chunks / 4] = blockAlnum;
        other[chunks / 4] = blockOther;
    }
#else
    classifyPlain(text, alnum, other, lowered);
#endif
}

void classifyPlain(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other,
                   char* lowered) {
    const std::size_t n = text.size();
    const char16_t* units = text.data();
    const std::size_t whole = n / 64;
    for (std::size_t b = 0; b < whole; ++b)
        plainBlock(units + b * 64, 64, alnum[b], other[b], lowered + b * 64);
    if (const std::size_t rest = n - whole * 64; rest > 0)
        plainBlock(units + whole * 64, rest, alnum[whole], other[whole], lowered + whole * 64);
}

} // namespace tesk::unitmasks
