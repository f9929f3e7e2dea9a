#pragma once
// One hash for short lowercased words, shared by the word table, the sense
// rules' word lists and the one-pass reader: a word hashed once while a
// text is read is then looked up everywhere without hashing it again. It
// takes eight bytes at a time (little-endian, the last chunk zero-padded)
// and the length last; a word of up to eight bytes, as most English words
// are, costs a single multiply.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tesk::wordhash {

inline std::uint64_t mix(std::uint64_t h, std::uint64_t chunk) {
    h = (h ^ chunk) * 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 31);
}

constexpr std::uint64_t seed = 0x9e3779b97f4a7c15ULL;

inline std::uint64_t finish(std::uint64_t h, std::size_t n) {
    h = (h ^ n) * 0x94d049bb133111ebULL;
    return h ^ (h >> 29);
}

// For each length up to eight: the mask that keeps a word's bytes of an
// eight-byte load, and the salt short8 mixes in besides the bytes (the
// length in the top bits, which the chunk leaves clear unless n is 8).
struct ShortLength {
    std::uint64_t keep;
    std::uint64_t salt;
};
inline constexpr auto shortLengths = [] {
    std::array<ShortLength, 9> lengths{};
    for (std::size_t n = 0; n <= 8; ++n)
        lengths[n] = {n == 0 ? 0 : ~0ULL >> (64 - 8 * n), seed ^ (std::uint64_t(n) << 59)};
    return lengths;
}();

// The hash of a word of n <= 8 bytes from its zero-padded chunk: one
// multiply spreads the bytes and the salt upwards and the shift folds the
// high half, which depends on every byte, into the low bits that index a
// table.
inline std::uint64_t short8(std::uint64_t chunk, std::size_t n) {
    const std::uint64_t h = (chunk ^ shortLengths[n].salt) * 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 32);
}

// Eight bytes as a little-endian number.
inline std::uint64_t load8(const char* p) {
    std::uint64_t chunk;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&chunk, p, 8);
    } else {
        chunk = 0;
        for (unsigned i = 0; i < 8; ++i)
            chunk |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    return chunk;
}

// The last 1 to 8 bytes of a word of n >= 1 bytes, zero-padded, read
// without touching a byte outside it: eight bytes ending at the word's end
// when the word is that long, else two overlapping loads (equal bytes
// where they overlap, so OR-ing them is exact).
inline std::uint64_t lastChunk(const char* p, std::size_t n, std::size_t rest) {
    if (n >= 8) return load8(p + rest - 8) >> (64 - 8 * rest);
    auto byte = [p](std::size_t i) { return std::uint64_t(static_cast<unsigned char>(p[i])); };
    if constexpr (std::endian::native != std::endian::little) {
        std::uint64_t chunk = 0;
        for (std::size_t i = 0; i < rest; ++i)
            chunk |= byte(i) << (8 * i);
        return chunk;
    }
    if (rest >= 4) {
        std::uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + rest - 4, 4);
        return std::uint64_t(lo) | (std::uint64_t(hi) << (8 * (rest - 4)));
    }
    return byte(0) | (byte(rest / 2) << (8 * (rest / 2))) | (byte(rest - 1) << (8 * (rest - 1)));
}

inline std::uint64_t of(const char* p, std::size_t n) {
    if (n <= 8) return short8(n == 0 ? 0 : lastChunk(p, n, n), n);
    std::uint64_t h = seed;
    std::size_t rest = n;
    for (; rest >= 8; p += 8, rest -= 8)
        h = mix(h, load8(p));
    if (rest > 0) h = mix(h, lastChunk(p, n, rest));
    return finish(h, n);
}

// The first eight bytes of a word, zero-padded: the word table compares
// them before anything else.
inline std::uint64_t head(const char* p, std::size_t n) {
    if (n >= 8) return load8(p);
    return n == 0 ? 0 : lastChunk(p, n, n);
}

// Whether two words of the same length are equal; words are short, so a
// plain loop beats a call to memcmp.
inline bool same(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

inline std::uint64_t of(std::string_view s) {
    return of(s.data(), s.size());
}

// The same as `of` and `head` for a word followed by at least seven
// readable bytes: a word of up to eight bytes (nearly every word) is read
// with one load and a mask.
struct Padded {
    std::uint64_t hash;
    std::uint64_t head;
};
inline Padded ofPadded(const char* p, std::size_t n) {
    if (std::endian::native != std::endian::little || n == 0 || n > 8) [[unlikely]]
        return {of(p, n), head(p, n)};
    const std::uint64_t chunk = load8(p) & shortLengths[n].keep;
    return {short8(chunk, n), chunk};
}

} // namespace tesk::wordhash
