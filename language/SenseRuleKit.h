#pragma once
// Shared pieces of the sense rules: the named word lists, the notation the
// rules are written in, and the tests several rules share.

#include "language/Senses.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace tesk::Senses::kit {

// The named lists, built together on first use. The accessors are inline,
// so a rule's list test costs a guard check, not a call.
struct Lists {
    Lists();
    WordSet nouns, helpers, determiners, subjects, be, modals, questionAux, persons, numberWords,
        people, adjectives, fillers, seeYouWhen, beHelpers, clause, objects, timeWords, counts,
        ageOrClock;
    // The pronoun rule's own lists: the words before a "you" that is thanked
    // (or blessed), and those after a "you" that addresses a group.
    WordSet thanked, guysLotTwo;
    // Every word of the lists that `kind` names, tagged with the bits of
    // the lists it is in.
    WordSet kinds;
};

// Bits for lists that one word is often tested against one after another:
// the word is looked up once in `Lists::kinds` and its bits are tested.
// The last five are the words a pronoun's rule looks for after it.
namespace kind {
constexpr std::uint32_t helper = 1u << 0;     // Lists::helpers
constexpr std::uint32_t filler = 1u << 1;     // Lists::fillers
constexpr std::uint32_t adjective = 1u << 2;  // Lists::adjectives
constexpr std::uint32_t determiner = 1u << 3; // Lists::determiners
constexpr std::uint32_t be = 1u << 4;         // Lists::be
constexpr std::uint32_t isOrAre = 1u << 5;    // "is", "are"
constexpr std::uint32_t have = 1u << 6;       // "have"
constexpr std::uint32_t see = 1u << 7;        // "see"
constexpr std::uint32_t know = 1u << 8;       // "know"
constexpr std::uint32_t group = 1u << 9;      // Lists::guysLotTwo
} // namespace kind

inline const Lists& lists() {
    static const Lists all;
    return all;
}

inline const WordSet& determiners() {
    return lists().determiners;
}
inline const WordSet& subjects() {
    return lists().subjects;
}
inline const WordSet& be() {
    return lists().be;
}
inline const WordSet& modals() {
    return lists().modals;
}
inline const WordSet& questionAux() {
    return lists().questionAux;
}
inline const WordSet& persons() {
    return lists().persons;
}
inline const WordSet& numberWords() {
    return lists().numberWords;
}
inline const WordSet& people() {
    return lists().people;
}
inline const WordSet& adjectives() {
    return lists().adjectives;
}
inline const WordSet& fillers() {
    return lists().fillers;
}
inline const WordSet& seeYouWhen() {
    return lists().seeYouWhen;
}
inline const WordSet& beHelpers() {
    return lists().beHelpers;
}
inline const WordSet& clause() {
    return lists().clause;
}
inline const WordSet& objects() {
    return lists().objects;
}
inline const WordSet& timeWords() {
    return lists().timeWords;
}
inline const WordSet& counts() {
    return lists().counts;
}
inline const WordSet& ageOrClock() {
    return lists().ageOrClock;
}
inline const WordSet& helpers() {
    return lists().helpers;
}

// The `kind` bits of a word: 0 for an absent word.
inline std::uint32_t kindsOf(const Word& w) {
    return lists().kinds.tagsOf(w);
}

// x in L: present and a member.
inline bool in(const Word& w, const WordSet& list) {
    return list.contains(w);
}
// x is "…": present and equal.
inline bool is(const Word& w, std::string_view text) {
    return w && *w == text;
}

// The lexicon tests: false for an absent word. Context words are lowercase
// already, so they are looked up as they are. A rule that asks several of
// them of one word looks its facts up once.
inline EntryFacts facts(const Lexicon& lexicon, const Word& w) {
    return lexicon.facts(w);
}
inline bool noun(const Lexicon& lexicon, const Word& w) {
    return facts(lexicon, w).noun;
}
inline bool bare(const Lexicon& lexicon, const Word& w) {
    return facts(lexicon, w).bare;
}
inline bool generalMw(const Lexicon& lexicon, const Word& w) {
    return facts(lexicon, w).generalMw;
}
inline bool person(const Lexicon& lexicon, const Word& w) {
    return facts(lexicon, w).person;
}

inline bool isNumber(const Word& w) {
    return w && !w->empty() && (*w)[0] >= '0' && (*w)[0] <= '9';
}
bool beKept(const Lexicon& lexicon, const Word& w);
bool isSomeone(const Lexicon& lexicon, const Word& w);
bool describes(const Lexicon& lexicon, const Word& w1, const Word& w2);
// The same, given facts(lexicon, w1).
inline bool describes(const Lexicon& lexicon, const Word& w1, const EntryFacts& facts1,
                      const Word& w2) {
    if (!w1) return false;
    const std::uint32_t kinds = kindsOf(w1);
    if (kinds & kind::adjective) return true;
    if (facts1.noun || (kinds & (kind::determiner | kind::be | kind::helper))) return false;
    if (!w2) return false;
    return noun(lexicon, w2);
}

Pick pronoun(const Context& c, const Lexicon& lexicon);
Pick count(const Context& c, const Lexicon& lexicon);

// The rules of individual words, by word.
const std::unordered_map<std::string_view, Rule>& wordRules();

} // namespace tesk::Senses::kit
