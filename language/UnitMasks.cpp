#include "language/UnitMasks.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if TESK_UNITMASKS_WIDE
#include <immintrin.h>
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

// The edges of a block's runs: bit p is set where unit p is a letter or
// digit and the unit before it is not, or the other way round. `carry` is
// the last bit of the block before; the bit past the block's last unit is
// the next block's first (or, in the last block, the text's end).
inline std::uint64_t runEdges(std::uint64_t alnum, std::uint64_t carry) {
    return alnum ^ ((alnum << 1) | carry);
}

// The whole blocks of a text of 64 units or more, each block's bits
// gathered in registers and stored once, with their runs listed; returns
// where the last block begins.
[[gnu::noinline]] std::size_t wholeBlocks(const char16_t* units, std::size_t n,
                                          std::uint64_t* alnum, std::uint64_t* other, char* lowered,
                                          std::uint32_t*& runs, std::uint64_t& carry) {
    std::size_t at = 0;
    for (; n - at >= 64; at += 64) {
        std::uint64_t a = 0, o = 0;
        for (unsigned c = 0; c < 64; c += 16)
            addChunk(units, at, c, lowered, a, o);
        alnum[at / 64] = a;
        other[at / 64] = o;
        runs = setPositions(runEdges(a, carry), std::uint32_t(at), runs);
        carry = a >> 63;
    }
    return at;
}

// The last block of a text of sixteen units or more, from `at` on: its
// `chunks` whole chunks, then the sixteen units that end the text, which
// overlap the chunk before (the text has at least sixteen): only the new
// units' bits are kept. Its runs are listed in the bytes of the mask that
// its length can reach: the end of a run that ends the text is the bit
// just past it.
template <unsigned chunks>
inline std::uint32_t* lastBlock(const char16_t* units, std::size_t n, std::size_t at,
                                std::uint64_t* alnum, std::uint64_t* other, char* lowered,
                                std::uint32_t* runs, std::uint64_t carry) {
    std::uint64_t a = 0, o = 0;
    for (unsigned c = 0; c < chunks; ++c)
        addChunk(units, at, c * 16, lowered, a, o);
    const unsigned rest = unsigned(n - at);
    if (const unsigned left = rest % 16; left > 0) {
        const Sixteen s = sixteen(units, n - 16, lowered);
        a |= std::uint64_t(s.alnum >> (16 - left)) << (chunks * 16);
        o |= std::uint64_t(s.other >> (16 - left)) << (chunks * 16);
    }
    alnum[at / 64] = a;
    other[at / 64] = o;
    // rest < 16 * (chunks + 1), so the end's bit lies below that too.
    constexpr unsigned bytes = chunks == 3 ? 8 : 2 * (chunks + 1);
    return setPositions<bytes>(runEdges(a, carry), std::uint32_t(at), runs);
}

// A text of sixteen units or more. Kept out of line, so that a short text
// does not pay for the registers it takes.
[[gnu::noinline]] std::uint32_t* longText(const char16_t* units, std::size_t n,
                                          std::uint64_t* alnum, std::uint64_t* other, char* lowered,
                                          std::uint32_t* runs) {
    std::uint64_t carry = 0;
    const std::size_t at = n >= 64 ? wholeBlocks(units, n, alnum, other, lowered, runs, carry) : 0;
    switch ((n - at) / 16) {
    case 3:
        return lastBlock<3>(units, n, at, alnum, other, lowered, runs, carry);
    case 2:
        return lastBlock<2>(units, n, at, alnum, other, lowered, runs, carry);
    case 1:
        return lastBlock<1>(units, n, at, alnum, other, lowered, runs, carry);
    default:
        if (n == at) {
            // The text ends with its last whole block.
            if (carry) *runs++ = std::uint32_t(n);
            return runs;
        }
        return lastBlock<0>(units, n, at, alnum, other, lowered, runs, carry);
    }
}
#endif

#if TESK_UNITMASKS_WIDE
// The 512-bit path: a block of 64 units in one register of bytes, its
// classes as 64-bit masks, and its runs listed sixteen bits at a time by
// compressing the positions of the set bits. A text's last block is read
// with masked loads, which read nothing past the text's end.
#define TESK_WIDE [[gnu::target("avx512f,avx512bw,bmi,bmi2,popcnt")]]

struct WideBlock {
    std::uint64_t alnum;
    std::uint64_t other;
};

// Units [0, count) from `units` (count 1 to 64): their bits, and their
// bytes stored with 0 after them to the block's end.
TESK_WIDE inline WideBlock wideBlock(const char16_t* units, std::size_t count, char* lowered) {
    const unsigned n = unsigned(count);
    const __mmask32 low = n >= 32 ? ~__mmask32(0) : __mmask32(_bzhi_u32(~0U, n));
    const __mmask32 high = n <= 32 ? 0 : __mmask32(_bzhi_u32(~0U, n - 32));
    const __m512i first = _mm512_maskz_loadu_epi16(low, units);
    // With no unit past the 32nd the load reads nothing, from the text's
    // start, so that no address past the text is formed.
    const __m512i second = _mm512_maskz_loadu_epi16(high, units + (n > 32 ? 32 : 0));
    // The pack works within each 128-bit lane (eight bytes of the first
    // half, then eight of the second); the qwords are put back in order. The
    // zero-masked form with every lane kept is the plain permute: GCC 12's
    // header for the unmasked one warns of an uninitialised operand.
    const __m512i bytes = _mm512_maskz_permutexvar_epi64(
        0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), _mm512_packus_epi16(first, second));
    const __m512i lowercase = _mm512_or_si512(bytes, _mm512_set1_epi8(0x20));
    const __mmask64 letter = _mm512_cmplt_epu8_mask(
        _mm512_sub_epi8(lowercase, _mm512_set1_epi8('a')), _mm512_set1_epi8(26));
    const __mmask64 digit =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
    const __mmask64 space = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(' '));
    _mm512_storeu_si512(lowered, _mm512_mask_mov_epi8(bytes, letter, lowercase));
    const std::uint64_t inText = n >= 64 ? ~0ULL : _bzhi_u64(~0ULL, n);
    const std::uint64_t alnum = letter | digit;
    return {alnum, ~(alnum | space) & inText};
}

// The positions of the set bits of `bits`, plus `base`, from `out` on;
// returns the end. Sixteen values are stored for each sixteen bits,
// whatever they hold, and all four groups are taken whatever the text's
// length: the steps are cheap, and no loop ends on the length.
TESK_WIDE inline std::uint32_t* widePositions(std::uint64_t bits, std::uint32_t base,
                                              std::uint32_t* out) {
    __m512i at =
        _mm512_add_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(int(base)));
    for (unsigned g = 0; g < 4; ++g, bits >>= 16) {
        const __mmask16 set = __mmask16(bits & 0xFFFF);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(set, at));
        out += _mm_popcnt_u32(set);
        at = _mm512_add_epi32(at, _mm512_set1_epi32(16));
    }
    return out;
}
#endif

// wideAvailable(), settled as the program starts, so that classify is a
// test and a jump to the path chosen. Read earlier (while the program is
// being set up) it is still false, which chooses the 128-bit path: the
// same results.
const bool wideChosen = wideAvailable();

} // namespace

std::uint32_t* classify(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other,
                        char* lowered, std::uint32_t* runs) {
    if (wideChosen) return classifyWide(text, alnum, other, lowered, runs);
    return classifyNarrow(text, alnum, other, lowered, runs);
}

// Kept out of line: inlined into classify, it would make the choice of the
// 512-bit path save and restore the registers that the 128-bit one takes.
[[gnu::noinline]] std::uint32_t* classifyNarrow(std::u16string_view text, std::uint64_t* alnum,
                                                std::uint64_t* other, char* lowered,
                                                std::uint32_t* runs) {
    const std::size_t n = text.size();
    const char16_t* units = text.data();
#if defined(__SSE2__)
    // A text of fewer than sixteen units is one block whose runs end by
    // bit fifteen: two bytes of its mask, or one below eight units.
    if (n >= 16) return longText(units, n, alnum, other, lowered, runs);
    if (n >= 8) {
        shortText<8>(units, n, alnum, other, lowered);
        return setPositions<2>(runEdges(alnum[0], 0), 0, runs);
    }
    if (n >= 4) {
        shortText<4>(units, n, alnum, other, lowered);
    } else if (n > 0) {
        tinyText(units, n, alnum, other, lowered);
    } else {
        return runs;
    }
    return setPositions<1>(runEdges(alnum[0], 0), 0, runs);
#else
    return classifyPlain(text, alnum, other, lowered, runs);
#endif
}

std::uint32_t* classifyPlain(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other,
                             char* lowered, std::uint32_t* runs) {
    const std::size_t n = text.size();
    const char16_t* units = text.data();
    const std::size_t whole = n / 64;
    for (std::size_t b = 0; b < whole; ++b)
        plainBlock(units + b * 64, 64, alnum[b], other[b], lowered + b * 64);
    if (const std::size_t rest = n - whole * 64; rest > 0)
        plainBlock(units + whole * 64, rest, alnum[whole], other[whole], lowered + whole * 64);
    // Each run's start and end, a unit at a time.
    auto isAlnum = [alnum](std::size_t p) { return (alnum[p / 64] >> (p % 64)) & 1; };
    for (std::size_t p = 0; p < n; ++p) {
        if (isAlnum(p) && (p == 0 || !isAlnum(p - 1))) *runs++ = std::uint32_t(p);
        if (isAlnum(p) && (p + 1 == n || !isAlnum(p + 1))) *runs++ = std::uint32_t(p + 1);
    }
    return runs;
}

#if TESK_UNITMASKS_WIDE
bool wideAvailable() {
    static const bool available = [] {
        // The processor's features are read here first if no constructor
        // has read them yet: wideChosen asks while the program starts.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
               __builtin_cpu_supports("popcnt");
    }();
    return available;
}

TESK_WIDE std::uint32_t* classifyWide(std::u16string_view text, std::uint64_t* alnum,
                                      std::uint64_t* other, char* lowered, std::uint32_t* runs) {
    const std::size_t n = text.size();
    const char16_t* units = text.data();
    std::uint64_t carry = 0;
    for (std::size_t at = 0; at < n; at += 64) {
        const std::size_t count = std::min<std::size_t>(n - at, 64);
        const WideBlock block = wideBlock(units + at, count, lowered + at);
        alnum[at / 64] = block.alnum;
        other[at / 64] = block.other;
        // A run that ends the text ends at the bit just past it, which lies
        // in the block unless the block is full.
        runs = widePositions(runEdges(block.alnum, carry), std::uint32_t(at), runs);
        carry = block.alnum >> 63;
    }
    if (carry) *runs++ = std::uint32_t(n);
    return runs;
}
#else
bool wideAvailable() {
    return false;
}

std::uint32_t* classifyWide(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other,
                            char* lowered, std::uint32_t* runs) {
    return classifyNarrow(text, alnum, other, lowered, runs);
}
#endif

} // namespace tesk::unitmasks
