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
// Sixteen units packed to bytes (saturating: from 0x100 on they become 0xFF,
// from 0x8000 on 0): their alnum and other bits, and their bytes as stored.
// A range test is one add and one signed compare: adding 0x80 minus the
// range's first byte (wrapping) moves the range to the bottom of the signed
// bytes and every other byte above it. The ranges are ASCII, so no unit
// outside ASCII (a byte of 0x80 or more, or 0) is taken for a letter or a
// digit.
struct Sixteen {
    std::uint32_t alnum;
    std::uint32_t other;
    __m128i lowered;
};

inline Sixteen classifyBytes(__m128i bytes) {
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i letter =
        _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(bytes, bit5), _mm_set1_epi8(0x80 - 'a')),
                       _mm_set1_epi8(-0x80 + 26));
    const __m128i digit =
        _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x80 - '0')), _mm_set1_epi8(-0x80 + 10));
    const __m128i alnum = _mm_or_si128(letter, digit);
    const __m128i alnumOrSpace = _mm_or_si128(alnum, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')));
    return {std::uint32_t(_mm_movemask_epi8(alnum)),
            ~std::uint32_t(_mm_movemask_epi8(alnumOrSpace)) & 0xFFFF,
            _mm_or_si128(bytes, _mm_and_si128(letter, bit5))};
}

inline __m128i load8(const char16_t* units) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
}

// Units [at, at + 16) of the text, their bytes stored at the same offsets.
inline Sixteen sixteen(const char16_t* units, std::size_t at, char* lowered) {
    const Sixteen s = classifyBytes(_mm_packus_epi16(load8(units + at), load8(units + at + 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lowered + at), s.lowered);
    return s;
}

// A text of 4 to 15 units, read as two halves that overlap in the middle
// (4 units from each end below 8 units, 8 from each end above): nothing
// outside the text is read, and the units the halves share give the same
// bits twice. The second half's bits and bytes move to the text's end.
template <unsigned half>
inline void shortText(const char16_t* units, std::size_t n, std::uint64_t* alnum,
                      std::uint64_t* other, char* lowered) {
    __m128i bytes;
    if constexpr (half == 8) {
        bytes = _mm_packus_epi16(load8(units), load8(units + n - 8));
    } else {
        const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units));
        const __m128i lastFour = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(units + n - 4));
        bytes = _mm_packus_epi16(_mm_unpacklo_epi64(four, lastFour), _mm_setzero_si128());
    }
    const Sixteen s = classifyBytes(bytes);
    constexpr std::uint32_t firstHalf = (1U << half) - 1;
    const unsigned shift = unsigned(n) - half;
    alnum[0] = (s.alnum & firstHalf) | ((s.alnum >> half) & firstHalf) << shift;
    other[0] = (s.other & firstHalf) | ((s.other >> half) & firstHalf) << shift;
    // The first half's bytes, then the second's written over them where the
    // halves overlap (with the same bytes).
    _mm_storel_epi64(reinterpret_cast<__m128i*>(lowered), s.lowered);
    if constexpr (half == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lowered + shift),
                         _mm_unpackhi_epi64(s.lowered, s.lowered));
    } else {
        const int lastBytes = _mm_cvtsi128_si32(_mm_srli_si128(s.lowered, 4));
        std::memcpy(lowered + shift, &lastBytes, 4);
    }
}

// A text of 1 to 3 units, rare enough to go a unit at a time.
[[gnu::noinline]] void tinyText(const char16_t* units, std::size_t n, std::uint64_t* alnum,
                                std::uint64_t* other, char* lowered) {
    plainBlock(units, n, alnum[0], other[0], lowered);
}

inline void addChunk(const char16_t* units, std::size_t at, unsigned c, char* lowered,
                     std::uint64_t& alnum, std::uint64_t& other) {
    const Sixteen s = sixteen(units, at + c, lowered);
    alnum |= std::uint64_t(s.alnum) << c;
    other |= std::uint64_t(s.other) << c;
}

// The whole blocks of a text of 64 units or more, each block's bits
// gathered in registers and stored once; returns where the last block
// begins.
[[gnu::noinline]] std::size_t wholeBlocks(const char16_t* units, std::size_t n,
                                          std::uint64_t* alnum, std::uint64_t* other,
                                          char* lowered) {
    std::size_t at = 0;
    for (; n - at >= 64; at += 64) {
        std::uint64_t a = 0, o = 0;
        for (unsigned c = 0; c < 64; c += 16)
            addChunk(units, at, c, lowered, a, o);
        alnum[at / 64] = a;
        other[at / 64] = o;
    }
    return at;
}

// A text of sixteen units or more. Kept out of line, so that a short text
// does not pay for the registers it takes.
[[gnu::noinline]] void longText(const char16_t* units, std::size_t n, std::uint64_t* alnum,
                                std::uint64_t* other, char* lowered) {
    const std::size_t at = n >= 64 ? wholeBlocks(units, n, alnum, other, lowered) : 0;
    const std::size_t rest = n - at;
    if (rest == 0) return;
    // The last block: its whole chunks, then the sixteen units that end the
    // text, which overlap the chunk before (the text has at least sixteen):
    // only the new units' bits are kept.
    std::uint64_t a = 0, o = 0;
    switch (rest / 16) {
    case 3:
        addChunk(units, at, 32, lowered, a, o);
        [[fallthrough]];
    case 2:
        addChunk(units, at, 16, lowered, a, o);
        [[fallthrough]];
    case 1:
        addChunk(units, at, 0, lowered, a, o);
        break;
    default:
        break;
    }
    if (const unsigned left = unsigned(rest) % 16; left > 0) {
        const Sixteen s = sixteen(units, n - 16, lowered);
        const unsigned c = unsigned(rest) - left;
        a |= std::uint64_t(s.alnum >> (16 - left)) << c;
        o |= std::uint64_t(s.other >> (16 - left)) << c;
    }
    alnum[at / 64] = a;
    other[at / 64] = o;
}
#endif

} // namespace

void classify(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other, char* lowered) {
    const std::size_t n = text.size();
    const char16_t* units = text.data();
#if defined(__SSE2__)
    if (n >= 16) {
        longText(units, n, alnum, other, lowered);
    } else if (n >= 8) {
        shortText<8>(units, n, alnum, other, lowered);
    } else if (n >= 4) {
        shortText<4>(units, n, alnum, other, lowered);
    } else if (n > 0) {
        tinyText(units, n, alnum, other, lowered);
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
