#pragma once
// Shared pieces of the sense rules: the named word lists, the notation the
// rules are written in, and the tests several rules share.

#include "language/Senses.h"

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
};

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

// x in L: present and a member.
inline bool in(const Word& w, const WordSet& list) {
    return list.contains(w);
}
// x is "…": present and equal.
inline bool is(const Word& w, std::string_view text) {
    return w && *w == text;
}

// The lexicon tests: false for an absent word. A rule that asks several of
// them of one word looks its facts up once.
EntryFacts facts(const Lexicon& lexicon, const Word& w);
bool noun(const Lexicon& lexicon, const Word& w);
bool bare(const Lexicon& lexicon, const Word& w);
bool generalMw(const Lexicon& lexicon, const Word& w);
bool person(const Lexicon& lexicon, const Word& w);

bool isNumber(const Word& w);
bool beKept(const Lexicon& lexicon, const Word& w);
bool isSomeone(const Lexicon& lexicon, const Word& w);
bool describes(const Lexicon& lexicon, const Word& w1, const Word& w2);
// The same, given facts(lexicon, w1).
bool describes(const Lexicon& lexicon, const Word& w1, const EntryFacts& facts1, const Word& w2);

Pick pronoun(const Context& c, const Lexicon& lexicon);
Pick count(const Context& c, const Lexicon& lexicon);

// The rules of individual words, by word.
const std::unordered_map<std::string_view, Rule>& wordRules();

} // namespace tesk::Senses::kit
