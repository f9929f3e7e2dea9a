#pragma once
// The sense rules: small hand-written tests that look at the words around a
// found word or phrase and decide what to show there — its own entry,
// another entry named by its `en`, or nothing (it stays in English).

#include "language/Entry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tesk::Senses {

// The neighbourhood of one unit. Every string is lowercase with straight
// apostrophes; neighbours are absent at the text's ends and across clause
// breaks.
struct Context {
    std::string word;
    std::optional<std::string> prev;
    std::optional<std::string> prev2;
    std::optional<std::string> next;
    std::optional<std::string> next2;
    bool alone = false;

    bool operator==(const Context&) const = default;
};

// The glossary as the rules see it: a lowercased word → its entry, if any.
struct Lexicon {
    std::function<const Entry*(std::string_view)> entry;
};

struct Pick {
    enum class Kind { keep, skip, use };
    Kind kind = Kind::keep;
    std::string key; // the entry's `en`, for `use`

    static Pick keep() { return {Kind::keep, {}}; }
    static Pick skip() { return {Kind::skip, {}}; }
    static Pick use(std::string k) { return {Kind::use, std::move(k)}; }
    bool operator==(const Pick&) const = default;
};

// The one entry point: every context gets an answer; a word without a rule
// gets `keep`.
Pick pick(const Context& context, const Lexicon& lexicon);

// A set of words with heterogeneous lookup. Words are short, so a simple
// FNV-1a hash beats the library's general-purpose one.
struct WordHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 14695981039346656037ULL;
        for (unsigned char c : s)
            h = (h ^ c) * 1099511628211ULL;
        return size_t(h);
    }
};
using WordSet = std::unordered_set<std::string, WordHash, std::equal_to<>>;

// Whether `pick` has a rule for the word (a pronoun or a word of the rule
// table); every other word gets `keep` whatever its neighbours.
bool hasRule(std::string_view word);

// A list made by splitting a text at single spaces.
WordSet wordList(std::string_view text);

// Lists used outside the rules: possessives need `nouns`, pronoun
// readability needs `helpers`.
const WordSet& nouns();
const WordSet& helpers();

} // namespace tesk::Senses
