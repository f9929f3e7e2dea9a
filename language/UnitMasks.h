#pragma once
// Reads a UTF-16 text 64 code units at a time into bit masks, so that words
// and the characters between them are found with bit scans instead of a
// branch per character. Three paths give the same masks: 512-bit vectors
// where the processor has them (chosen when the program runs), SSE2 where
// the compiler targets it, and plain code.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The 512-bit path is built for x86-64 with GCC or Clang.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TESK_UNITMASKS_WIDE 1
#else
#define TESK_UNITMASKS_WIDE 0
#endif

namespace tesk::unitmasks {

// The number of 64-unit blocks of a text of n units.
inline std::size_t blocks(std::size_t n) {
    return (n + 63) / 64;
}

// Fills, for every block, `alnum` (bits of ASCII letters and digits) and
// `other` (bits of everything but those and the space), and writes a byte
// per unit to `lowered`: ASCII letters lowercased, other ASCII as it is, and
// for other characters a byte that is no ASCII letter, digit or apostrophe.
// Bits past the text are clear. `lowered` must hold blocks(n) * 64 bytes.
//
// Also lists the runs of ASCII letters and digits from `runs` on, each as
// its start and then its end, and returns the end of the list. Up to
// `runsPastEnd` values past that end are written too, so `runs` must have
// room for two values a run plus that many.
inline constexpr std::size_t runsPastEnd = 16;
std::uint32_t* classify(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other,
                        char* lowered, std::uint32_t* runs);

// The paths classify chooses from: 512-bit vectors, where the processor
// has AVX-512 (F and BW, with BMI1, BMI2 and POPCNT) and wideAvailable()
// says so, and otherwise 128-bit ones (the plain path without SSE2), which
// list a short text's runs in as few steps as its length needs, chosen on
// the branch that reads it. Each writes what classify writes; only the
// left-over values past the runs and bytes past the text differ.
bool wideAvailable();
std::uint32_t* classifyWide(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other,
                            char* lowered, std::uint32_t* runs);
std::uint32_t* classifyNarrow(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other,
                              char* lowered, std::uint32_t* runs);

// The same a unit at a time: what classify does where SSE2 is missing, and
// what its vector path is checked against. The bytes written for a unit are
// those classify writes: the unit itself up to 0xFF (ASCII letters
// lowercased), 0xFF up to 0x7FFF and 0 from there on. The runs are listed
// a bit at a time.
std::uint32_t* classifyPlain(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other,
                             char* lowered, std::uint32_t* runs);

// The first position at or after `from` whose bit is set, or `n`.
inline std::size_t nextSet(const std::uint64_t* bits, std::size_t from, std::size_t n) {
    if (from >= n) return n;
    std::size_t b = from >> 6;
    const std::size_t last = blocks(n);
    std::uint64_t m = bits[b] & (~0ULL << (from & 63));
    while (m == 0) {
        if (++b == last) return n;
        m = bits[b];
    }
    const std::size_t at = b * 64 + std::size_t(std::countr_zero(m));
    return at < n ? at : n;
}

// For each byte value: the positions of its set bits, ascending (the rest
// zero), and how many there are.
struct BytePositions {
    std::array<std::array<std::uint8_t, 8>, 256> at{};
    std::array<std::uint8_t, 256> count{};
};
inline constexpr BytePositions bytePositions = [] {
    BytePositions table;
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((byte >> bit) & 1) table.at[byte][table.count[byte]++] = std::uint8_t(bit);
        }
    }
    return table;
}();

// Writes `base` plus the position of each set bit of `bits`, ascending,
// from `out` on, and returns the end of what it wrote. A byte of the mask
// at a time through a table, `byteCount` of them (the bits above must be
// clear) whatever the bits: no loop ends on the bits, so a text's words
// cost no mispredicted loop exit here. Up to eight values past the
// returned end are written too, so `out` must have room for the number of
// set bits plus eight.
template <unsigned byteCount = 8>
inline std::uint32_t* setPositions(std::uint64_t bits, std::uint32_t base, std::uint32_t* out) {
    static_assert(byteCount >= 1 && byteCount <= 8);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i offset = _mm_set1_epi32(int(base));
    for (unsigned i = 0; i < byteCount; ++i, bits >>= 8) {
        const unsigned byte = unsigned(bits & 0xFF);
        const __m128i bytes =
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytePositions.at[byte].data()));
        const __m128i words = _mm_unpacklo_epi8(bytes, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_add_epi32(_mm_unpacklo_epi16(words, zero), offset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4),
                         _mm_add_epi32(_mm_unpackhi_epi16(words, zero), offset));
        out += bytePositions.count[byte];
        offset = _mm_add_epi32(offset, _mm_set1_epi32(8));
    }
#else
    for (unsigned i = 0; i < byteCount; ++i, bits >>= 8, base += 8) {
        const unsigned byte = unsigned(bits & 0xFF);
        for (unsigned k = 0; k < 8; ++k)
            out[k] = base + bytePositions.at[byte][k];
        out += bytePositions.count[byte];
    }
#endif
    return out;
}

} // namespace tesk::unitmasks
