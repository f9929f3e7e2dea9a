#pragma once
// One hash for short lowercased words, shared by the word table, the sense
// rules' word lists and the one-pass reader: a word hashed once while a
// text is read is then looked up everywhere without hashing it again. It
// takes eight bytes at a time, so an English word costs one or two
// multiplies.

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

inline std::uint64_t finish(std::uint64_t h) {
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 29);
}

inline std::uint64_t of(const char* p, std::size_t n) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL + n;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        h = mix(h, chunk);
    }
    if (n > 0) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, p, n);
        h = mix(h, chunk);
    }
    return finish(h);
}

inline std::uint64_t of(std::string_view s) {
    return of(s.data(), s.size());
}

// The same value as `of`, reading the last chunk whole and masking it: the
// caller guarantees that the seven bytes after the word can be read.
inline std::uint64_t ofPadded(const char* p, std::size_t n) {
    if constexpr (std::endian::native != std::endian::little) {
        return of(p, n);
    } else {
        std::uint64_t h = 0x9e3779b97f4a7c15ULL + n;
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            h = mix(h, chunk);
        }
        if (n > 0) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            h = mix(h, chunk & (~0ULL >> (64 - 8 * n)));
        }
        return finish(h);
    }
}

} // namespace tesk::wordhash
