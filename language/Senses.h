#pragma once
// The sense rules: small hand-written tests that look at the words around a
// found word or phrase and decide what to show there — its own entry,
// another entry named by its `en`, or nothing (it stays in English).

#include "language/Entry.h"
#include "language/WordHash.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::Senses {

// What the rules' four entry tests say of a word's entry: its `en` is in
// the list of nouns (`noun`) or of persons (`person`); it has a measure word
// that is bare (`bare`) or the general one (`generalMw`). All false for a
// word without an entry.
struct EntryFacts {
    bool noun = false;
    bool bare = false;
    bool generalMw = false;
    bool person = false;
};

// One word of a neighbourhood, lowercase with straight apostrophes, or
// absent. It views its text (a literal, a caller's string or the reader's
// buffer) and carries the text's hash, so the rules' list tests and
// glossary lookups never hash or copy it again.
class Word {
public:
    Word() = default;
    Word(std::nullopt_t) {}
    Word(const char* text) : Word(std::string_view(text)) {}
    Word(const std::string& text) : Word(std::string_view(text)) {}
    Word(std::string&&) = delete; // would view a temporary
    Word(std::string_view text) : Word(text, wordhash::of(text)) {}
    // `hash` must be wordhash::of(text).
    Word(std::string_view text, std::uint64_t hash)
        : text_(text.data() ? text : std::string_view("", 0)), hash_(hash) {}
    // The same for text that lies in a buffer (its data is never null), as
    // the reader's tokens do: no test on every neighbour of every rule.
    // `facts`, when given, are the facts of the word's entry as the lexicon
    // that read the word has them (Lexicon::facts then gives them without a
    // lookup); they must outlive the word.
    static Word inBuffer(const char* text, std::size_t size, std::uint64_t hash,
                         const EntryFacts* facts = nullptr) {
        Word word;
        word.text_ = std::string_view(text, size);
        word.hash_ = hash;
        word.facts_ = facts;
        return word;
    }

    // Present: it views some text (an absent word views none).
    explicit operator bool() const { return text_.data() != nullptr; }
    bool has_value() const { return bool(*this); }
    std::string_view operator*() const { return text_; }
    const std::string_view* operator->() const { return &text_; }
    std::uint64_t hash() const { return hash_; }
    // The facts of its entry that came with the word, or null.
    const EntryFacts* facts() const { return facts_; }
    std::string_view value_or(std::string_view absent) const { return *this ? text_ : absent; }

    bool operator==(const Word& o) const {
        return bool(*this) == bool(o) && (!*this || text_ == o.text_);
    }
    bool operator==(std::string_view text) const { return *this && text_ == text; }
    bool operator==(const char* text) const { return *this && text_ == text; }

private:
    std::string_view text_;
    std::uint64_t hash_ = 0;
    const EntryFacts* facts_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const Word& word);

// The neighbourhood of one unit. Neighbours are absent at the text's ends
// and across clause breaks.
struct Context {
    Word word;
    Word prev;
    Word prev2;
    Word next;
    Word next2;
    bool alone = false;

    bool operator==(const Context&) const = default;
};

// The facts of an entry (none for no entry).
EntryFacts factsOf(const Entry* entry);

// The glossary as the rules see it. The rules ask only what a word's entry
// is like, so that is the one lookup: a present, lowercased word → the
// facts of the entry it finds (through `en` or an alias), all false when
// it finds none.
class Lexicon {
public:
    using Lookup = std::function<EntryFacts(const Word&)>;

    // A lexicon that knows no word.
    Lexicon() = default;
    explicit Lexicon(Lookup lookup) : lookup_(std::move(lookup)) {}
    // A lexicon over a lookup of entries: each word's facts are those of
    // the entry it gives (none for no entry).
    static Lexicon overEntries(std::function<const Entry*(std::string_view)> entry);

    // The facts of the word's entry; none for an absent word. A word that
    // carries its facts is not looked up.
    EntryFacts facts(const Word& word) const {
        if (word.facts()) return *word.facts();
        return word && lookup_ ? lookup_(word) : EntryFacts{};
    }

private:
    Lookup lookup_;
};

struct Pick {
    enum class Kind { keep, skip, use };
    Kind kind = Kind::keep;
    std::string_view key; // the entry's `en`, for `use` (always a literal of the rules)

    static Pick keep() { return {Kind::keep, {}}; }
    static Pick skip() { return {Kind::skip, {}}; }
    static Pick use(std::string_view k) { return {Kind::use, k}; }
    bool operator==(const Pick&) const = default;
};

// The rule of one word: every context gets an answer.
using Rule = Pick (*)(const Context&, const Lexicon&);

// The one entry point: a word without a rule gets `keep`.
Pick pick(const Context& context, const Lexicon& lexicon);

// The rule `pick` applies to the word (a pronoun or a word of the rule
// table), or null when the word keeps its entry whatever its neighbours.
Rule ruleFor(std::string_view word);

// A set of short words: open addressing on wordhash, so a Word is tested
// with its own hash and one or two key comparisons. Each word may carry a
// few bits of its own, so that one set can say which of several lists a
// word is in.
class WordSet {
public:
    WordSet() = default;
    WordSet(std::initializer_list<std::string_view> words);
    // Copied, never moved: a moved-from set would lose the slot that every
    // lookup counts on.
    WordSet(const WordSet&) = default;
    WordSet& operator=(const WordSet&) = default;

    // Adds the word, or adds `tags` to a word already in the set.
    void insert(std::string_view word, std::uint32_t tags = 0);
    std::size_t size() const { return keys_.size(); }
    // The words, in the order they were first inserted.
    const std::vector<std::string>& words() const { return keys_; }
    std::size_t count(std::string_view word) const {
        return contains(word, wordhash::of(word)) ? 1 : 0;
    }
    bool contains(const Word& word) const { return word && find(*word, word.hash()); }
    bool contains(std::string_view word, std::uint64_t hash) const {
        return find(word, hash) != nullptr;
    }
    // The word's tags: 0 for an absent word or one not in the set.
    std::uint32_t tagsOf(const Word& word) const {
        if (!word) return 0;
        const Slot* slot = find(*word, word.hash());
        return slot ? slot->tags : 0;
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t index = 0; // into keys_, plus one; 0 = empty
        std::uint32_t tags = 0;
    };
    // `hash` must be wordhash::of(word).
    const Slot* find(std::string_view word, std::uint64_t hash) const {
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.index == 0) return nullptr;
            if (slot.hash == hash) {
                const std::string& key = keys_[slot.index - 1];
                if (key.size() == word.size() &&
                    wordhash::same(key.data(), word.data(), key.size()))
                    return &slot;
            }
        }
    }
    void place(std::uint64_t hash, std::uint32_t index, std::uint32_t tags);
    std::vector<Slot> slots_ = std::vector<Slot>(1); // never empty: a lookup needs no test
    std::size_t mask_ = 0;
    std::vector<std::string> keys_;
};

// The hash functor for maps keyed by words (heterogeneous lookup).
struct WordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return wordhash::of(s); }
};

// A list made by splitting a text at single spaces.
WordSet wordList(std::string_view text);

// Lists used outside the rules: possessives need `nouns`, pronoun
// readability needs `helpers`.
const WordSet& nouns();
const WordSet& helpers();

} // namespace tesk::Senses
