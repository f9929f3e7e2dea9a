#pragma once
// The learner's own words as one case-insensitive pattern:
// \b(key1|key2|…)\b with the keys escaped literally, longest first, matched
// with ICU regular-expression semantics. Keys of plain ASCII take a
// hand-written path that gives the same matches much faster; ICU's engine
// runs otherwise.

#include "language/Text.h"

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
    // The same through ICU alone (for checking the fast path).
    std::vector<TextRange> matchesWithIcu(std::u16string_view text) const;

    OwnWords(OwnWords&&) noexcept;
    OwnWords& operator=(OwnWords&&) noexcept;
    ~OwnWords();

private:
    struct Impl;
    explicit OwnWords(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tesk
