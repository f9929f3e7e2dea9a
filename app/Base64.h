/*
 * Turns bytes into text three at a time, each group filling 24 bits that are read out as four
 * 6-bit letters.
 */
#pragma once
// Base64 (standard alphabet, with padding) of bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::app {

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Adding to i, not subtracting from the unsigned size, keeps empty input from wrapping round.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t v =
            (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (i < bytes.size()) {
        // One or two bytes remain; the single byte 0x4D gives "TQ==", and two bytes give three
        // letters and one "=".
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= std::uint32_t(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace tesk::app
