#pragma once
// Shared pieces of the sense rules: the named word lists, the notation the
// rules are written in, and the tests several rules share.

#include "language/Senses.h"

#include <string_view>
#include <unordered_map>

namespace tesk::Senses::kit {

// The named lists, built once.
const WordSet& determiners();
const WordSet& subjects();
const WordSet& be();
const WordSet& modals();
const WordSet& questionAux();
const WordSet& persons();
const WordSet& numberWords();
const WordSet& people();
const WordSet& adjectives();
const WordSet& fillers();
const WordSet& seeYouWhen();
const WordSet& beHelpers();
const WordSet& clause();
const WordSet& objects();
const WordSet& timeWords();
const WordSet& counts();
const WordSet& ageOrClock();

// x in L: present and a member.
inline bool in(const Word& w, const WordSet& list) {
    return list.contains(w);
}
// x is "…": present and equal.
inline bool is(const Word& w, std::string_view text) {
    return w && *w == text;
}

// The lexicon tests: false for an absent word.
bool noun(const Lexicon& lexicon, const Word& w);
bool bare(const Lexicon& lexicon, const Word& w);
bool generalMw(const Lexicon& lexicon, const Word& w);
bool person(const Lexicon& lexicon, const Word& w);

bool isNumber(const Word& w);
bool beKept(const Lexicon& lexicon, const Word& w);
bool isSomeone(const Lexicon& lexicon, const Word& w);
bool describes(const Lexicon& lexicon, const Word& w1, const Word& w2);

Pick pronoun(const Context& c, const Lexicon& lexicon);
Pick count(const Context& c, const Lexicon& lexicon);

// The rules of individual words, by word.
const std::unordered_map<std::string_view, Rule>& wordRules();

} // namespace tesk::Senses::kit
