/*
 * Decides how one word is treated given its neighbours: kept, skipped or given a named sense.
 * pick() asks ruleFor() for the word's rule, which is the shared pronoun rule, an entry of the
 * kit's table, or none, and none means keep. Rules test the neighbours against word sets and
 * against lexicon facts, which factsOf() derives from an entry. The sets sit in one Lists object,
 * built on first use and only read afterwards; each is a small open-addressing hash table.
 */
#include "language/Senses.h"

#include "language/SenseRuleKit.h"

#include <ostream>

namespace tesk::Senses {

// An absent word gets a visible marker, so it can be told from an empty one.
std::ostream& operator<<(std::ostream& out, const Word& word) {
    return word ? out << *word : out << "(none)";
}

// Elements go in whole, so "a hundred" stays one key, which wordList() would split in two.
WordSet::WordSet(std::initializer_list<std::string_view> words) {
    for (auto w : words)
        insert(w);
}

// Inserting a word again adds no key but merges its tags. The kinds set relies on this: "is"
// arrives once with the be bit (16) and once with isOrAre (32) and ends with 48.
void WordSet::insert(std::string_view word, std::uint32_t tags) {
    const std::uint64_t hash = wordhash::of(word);
    if (const Slot* slot = find(word, hash)) {
        // The const comes only from find(); insert() works on a set that may be changed, so
        // writing the tags is allowed.
        const_cast<Slot*>(slot)->tags |= tags;
        return;
    }
    // Appended before placing, because the new size serves as the key's one-based index; index 0
    // marks an empty slot.
    keys_.emplace_back(word);
    // Four keys fit in 16 slots; the fifth gives 20 > 16 and doubles the table to 32. The first
    // key finds no slots at all and creates the 16.
    if (keys_.size() * 4 > slots_.size()) {
        // Grow to keep the table at most a quarter full, placing every key
        // anew: most tests are misses, and they end at the first empty slot.
        std::size_t capacity = 16;
        while (capacity < keys_.size() * 4)
            capacity *= 2;
        std::vector<Slot> old(capacity);
        // After the swap old holds the previous slots and slots_ the new, empty ones. The mask
        // must be updated before place() runs, and it works as a modulo only because the capacity
        // is a power of two.
        old.swap(slots_);
        mask_ = capacity - 1;
        for (const Slot& slot : old) {
            // The stored hash is reused, so no key text is hashed again.
            if (slot.index != 0) place(slot.hash, slot.index, slot.tags);
        }
    }
    place(hash, std::uint32_t(keys_.size()), tags);
}

// Linear probing: a taken slot sends the key to the next one, wrapping from 15 to 0 in a table of
// 16. The caller must know that the key is absent, and the loop ends only because insert() keeps
// slots free.
void WordSet::place(std::uint64_t hash, std::uint32_t index, std::uint32_t tags) {
    std::size_t i = hash & mask_;
    while (slots_[i].index != 0)
        i = (i + 1) & mask_;
    slots_[i] = Slot{hash, index, tags};
}

WordSet wordList(std::string_view text) {
    WordSet set;
    std::size_t start = 0;
    // A missing final space counts as one at the end of the text, so the last word is taken and
    // start then passes the end. Repeated spaces give empty pieces, which are dropped, and an
    // empty text gives an empty set.
    while (start <= text.size()) {
        std::size_t space = text.find(' ', start);
        if (space == std::string_view::npos) space = text.size();
        if (space > start) set.insert(text.substr(start, space - start));
        start = space + 1;
    }
    return set;
}

const WordSet& nouns() {
    return kit::lists().nouns;
}

const WordSet& helpers() {
    return kit::lists().helpers;
}

// No entry means no facts, and an entry without a measure word is neither bare nor general. Noun
// and person depend on the entry's own en text being in the fixed lists, not on the word that was
// looked up.
EntryFacts factsOf(const Entry* e) {
    if (!e) return {};
    return {nouns().count(e->en) > 0, e->mw && e->mw->bare(), e->mw && e->mw->general(),
            kit::lists().persons.count(e->en) > 0};
}

// The lambda owns the lookup function and dereferences the word unchecked, so it must be called
// with a present word.
Lexicon Lexicon::overEntries(std::function<const Entry*(std::string_view)> entry) {
    return Lexicon([entry = std::move(entry)](const Word& word) { return factsOf(entry(*word)); });
}

namespace kit {

// Nothing in here may call lists() or an accessor built on it: that would re-enter the
// initialisation of the static object being constructed.
Lists::Lists()
    : nouns(wordList(
          "time day week year people friend family home work food water book money car city "
          "country world story life phone message chat photo video music news settings network "
          "internet battery storage sound display security privacy apps notifications location "
          "account password language page name address dollar month student teacher dog ticket "
          "tea coffee meal")),
      helpers(wordList(
          "do don't dont does doesn't did didn't will won't would wouldn't could couldn't should "
          "shouldn't can can't cant cannot must mustn't might may shall need needn't had has "
          "hasn't haven't hadn't was wasn't were weren't am aren't isn't ain't gotta gonna wanna "
          "used not")),
      determiners(wordList("a an the my your his her our their its this that these those some "
                           "any every no")),
      subjects(wordList("i you we they he she it people")),
      be(wordList("is are was were be been being am 's 're 'm it's that's he's she's we're "
                  "they're you're i'm")),
      modals(wordList("to can can't cant could will won't would should must please don't dont "
                      "let's i'll you'll we'll just then and or")),
      questionAux(wordList("is are was were do does did will can could would should have has am")),
      persons(wordList("people friend family student teacher dog")),
      numberWords(wordList("one two three four five six seven eight nine ten eleven twenty "
                           "hundred thousand")),
      people(wordList(
          "sister sisters brother brothers mother mum mom dad father parents parent wife "
          "husband son daughter kid kids child children boss friend friends teacher "
          "teachers neighbour neighbor neighbours neighbors cousin cousins uncle aunt grandma "
          "grandpa grandmother grandfather girlfriend boyfriend partner colleague colleagues "
          "people person guy guys girl girls boy boys man men woman women everyone everybody "
          "someone somebody anyone anybody nobody student students doctor family")),
      adjectives(wordList("big small new old good bad nice great little long short hot cold "
                          "beautiful pretty expensive cheap happy different same whole other "
                          "best last first next young very really so too quite super")),
      fillers(wordList("mean guess think suppose bet wonder reckon swear dunno")),
      seeYouWhen(wordList("later soon tomorrow then around there next tonight again")),
      beHelpers(wordList("is are am was were")),
      clause(wordList(
          "go goes went come came eat ate drink drank see saw say said know knew want like "
          "love buy bought read write wrote learn call open close send share save delete "
          "edit add help have had has get got make made take took left sleep slept run ran "
          "sit sat stand stood feel felt keep kept give gave tell told was were is are am "
          "then also so still now just very really never always not can could will would "
          "should must did do does")),
      objects(wordList("him her them me you us")), timeWords(wordList("time day days year years")),
      // These two hold elements with spaces, so they are given element by element.
      counts({"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
              "eleven", "twenty", "twenty one", "ninety nine", "a hundred", "a thousand"}),
      ageOrClock({"o'clock", "years old"}), thanked(wordList("thank bless mind screw")),
      guysLotTwo(wordList("guys lot two")) {
    // Runs after all the lists are filled. A word found in several of them collects every bit, so
    // "was" gets both helper and be.
    auto tag = [this](const WordSet& list, std::uint32_t bit) {
        for (const std::string& word : list.words())
            kinds.insert(word, bit);
    };
    tag(helpers, kind::helper);
    tag(fillers, kind::filler);
    tag(adjectives, kind::adjective);
    tag(determiners, kind::determiner);
    tag(be, kind::be);
    tag(wordList("is are"), kind::isOrAre);
    tag(wordList("have"), kind::have);
    tag(wordList("see"), kind::see);
    tag(wordList("know"), kind::know);
    tag(guysLotTwo, kind::group);
}

// Repeats the last tests of the "is"/"are" rule, so that a pronoun is dropped together with its
// verb.
bool beKept(const Lexicon& lexicon, const Word& w) {
    if (!w) return false;
    if (in(w, determiners()) || is(w, "one")) return true;
    return noun(lexicon, w);
}

// Joins two sources: the lexicon's person fact and the wider people() list, which has words such
// as "sister" that the persons list lacks.
bool isSomeone(const Lexicon& lexicon, const Word& w) {
    if (!w) return false;
    if (person(lexicon, w)) return true;
    return in(w, people());
}

bool describes(const Lexicon& lexicon, const Word& w1, const Word& w2) {
    return describes(lexicon, w1, facts(lexicon, w1), w2);
}

namespace {

// A pronoun before "have": the "have" rule's choice for the pronoun's
// neighbourhood seen from "have", with the rule looked up once. Kept out
// of line so that building that neighbourhood does not weigh on every
// pronoun.
[[gnu::noinline]] bool haveSkips(const Context& c, const Lexicon& lexicon) {
    static const Word have("have");
    // This does not come back to the pronoun rule, since "have" is not among the pronoun words and
    // is found in the table.
    static const Rule rule = ruleFor("have");
    // Everything shifts by one: the pronoun becomes the word before "have", and the pronoun's
    // second neighbour the word after it. For "they have time" the rule sees "time" next.
    const Context inner{have, c.word, c.prev, c.next2, {}, false};
    return rule && rule(inner, lexicon) == Pick::skip();
}

} // namespace

Pick pronoun(const Context& c, const Lexicon& lexicon) {
    const Lists& k = lists();
    const bool you = c.word == "you";
    if (you && in(c.prev, k.thanked)) return Pick::skip();
    // Must come before the general test for a missing next word, which would keep the "you" of a
    // closing "see you".
    if ((you || c.word == "you all") && is(c.prev, "see")) {
        if (!c.next) return Pick::skip();
        if (in(c.next, k.seeYouWhen)) return Pick::skip();
    }
    if (!c.next) return Pick::keep();
    // The word after is tested against several lists: its bits say which.
    const std::uint32_t next = kindsOf(c.next);
    if (next & kind::helper) return Pick::skip();
    if (next & kind::filler) return Pick::skip();
    // "she is happy" drops the pronoun, while "she is a teacher" keeps it.
    if ((next & kind::isOrAre) && !beKept(lexicon, c.next2)) return Pick::skip();
    if ((next & kind::have) && haveSkips(c, lexicon)) return Pick::skip();
    // Matches the "see" rule, which skips a closing "i see".
    if ((next & kind::see) && !c.next2) return Pick::skip();
    // Applies to "you" alone: a closing "i know" keeps its pronoun.
    if (you && (next & kind::know) && !c.next2) return Pick::skip();
    if (you && (next & kind::group)) return Pick::skip();
    return Pick::keep();
}

// Keeps a number that stands alone, belongs to a run of numbers, or precedes an age, a clock time
// or a noun with a bare measure word. The "two" rule also ends here once its own cases are ruled
// out.
Pick count(const Context& c, const Lexicon& lexicon) {
    if (c.alone) return Pick::keep();
    if (!c.next) {
        if (!c.prev) return Pick::keep();
        // The last number of a run is kept, as in "nine ten"; after any other word a closing
        // number is skipped.
        if (in(c.prev, counts())) return Pick::keep();
        return Pick::skip();
    }
    if (in(c.next, ageOrClock())) return Pick::keep();
    if (in(c.next, counts())) return Pick::keep();
    if (const EntryFacts next = facts(lexicon, c.next); next.noun) {
        if (next.bare) return Pick::keep();
        // An exception for round numbers: "a hundred people" is kept even if the measure word is
        // not bare.
        if ((c.word == "a hundred" || c.word == "a thousand") && is(c.next, "people"))
            return Pick::keep();
        return Pick::skip();
    }
    return Pick::skip();
}

} // namespace kit

namespace {

// "it" is not listed and has no entry in the rule table either, so pick() keeps it.
const WordSet& pronounWords() {
    static const WordSet list = {"i", "you", "he", "she", "we", "they", "you all"};
    return list;
}

} // namespace

// Returns null for a word without a rule, so callers must test the result before calling it.
Rule ruleFor(std::string_view word) {
    if (pronounWords().count(word)) return kit::pronoun;
    auto& rules = kit::wordRules();
    auto it = rules.find(word);
    return it == rules.end() ? nullptr : it->second;
}

Pick pick(const Context& context, const Lexicon& lexicon) {
    // Needed before the lookup, which dereferences the word.
    if (!context.word) return Pick::keep();
    Rule rule = ruleFor(*context.word);
    return rule ? rule(context, lexicon) : Pick::keep();
}

} // namespace tesk::Senses
