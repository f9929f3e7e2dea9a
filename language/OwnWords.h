#pragma once
// The learner's own words as one case-insensitive pattern:
// \b(key1|key2|…)\b with the keys escaped literally, longest first, matched
// with ICU regular-expression semantics. Keys of plain ASCII take a
// hand-written path that gives the same matches much faster; ICU's engine
// runs otherwise.

#include "language/Text.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

class OwnWords {
public:
    // Keys as written (UTF-8), already longest first. Absent when the
    // pattern cannot be compiled or there are no keys.
    static std::optional<OwnWords> make(const std::vector<std::string>& keys);

    // The pattern text handed to ICU.
    static std::u16string pattern(const std::vector<std::string>& keys);

    // Every match, in order.
    std::vector<TextRange> matches(std::u16string_view text) const;
    // Matching inside a reader that visits every text position where a
    // run of ASCII letters and digits begins, and every letter right after
    // an apostrophe: possible when every key is ASCII and begins with a
    // letter or digit, since a match can then only begin at such a
    // position. The reader calls `matchAt` there (skipping positions inside
    // the previous match) and must use `matches` instead for a text where
    // `foldsToAscii` holds at some position.
    bool matchesAlongWords() const { return alongWords_; }
    // The keys' first runs of ASCII letters and digits, lowercased. A key
    // can only match at a run's start when the run is exactly its first
    // run: the key's next character is no letter or digit, or the key ends
    // there and "\\b" follows it. A reader marks these runs in its own word
    // table and calls matchAt only at a marked run.
    const std::vector<std::string>& firstRunWords() const;
    // The key matched at p: where the match ends (0 for none) and the key's
    // place in the list `make` was given. p holds an ASCII letter or digit.
    struct KeyMatch {
        int end = 0;
        std::uint32_t key = 0;
    };
    KeyMatch matchAt(std::u16string_view text, int p) const;
    // Whether the character at p (not ASCII) folds case-insensitively to
    // something holding an ASCII character, as the Kelvin sign folds to k.
    static bool foldsToAscii(std::u16string_view text, int p);

    // The same through ICU alone (for checking the fast path).
    std::vector<TextRange> matchesWithIcu(std::u16string_view text) const;

    OwnWords(OwnWords&&) noexcept;
    OwnWords& operator=(OwnWords&&) noexcept;
    ~OwnWords();

private:
    struct Impl;
    explicit OwnWords(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    bool alongWords_ = false; // the Impl's, kept here for the inline test
};

} // namespace tesk
