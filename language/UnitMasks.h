#pragma once
// Reads a UTF-16 text 64 code units at a time into bit masks, so that words
// and the characters between them are found with bit scans instead of a
// branch per character (SSE2 where the compiler targets it, plain code
// elsewhere; both give the same masks).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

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
void classify(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other, char* lowered);

// The same a unit at a time: what classify does where SSE2 is missing, and
// what its vector path is checked against. The bytes written for a unit are
// those classify writes: the unit itself up to 0xFF (ASCII letters
// lowercased), 0xFF up to 0x7FFF and 0 from there on.
void classifyPlain(std::u16string_view text, std::uint64_t* alnum, std::uint64_t* other,
                   char* lowered);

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

} // namespace tesk::unitmasks
