// The rules of the individual words that the sense choice treats specially.
// Each rule is a list of tests tried in order; the first that holds decides.

#include "language/SenseRuleKit.h"

namespace tesk::Senses::kit {

namespace {

using C = Context;
using L = Lexicon;

// A short list written out where a rule uses it, built once.
#define LIST(text)                                                                                 \
    ([]() -> const WordSet& {                                                                      \
        static const WordSet list = wordList(text);                                                \
        return list;                                                                               \
    }())

// Most rules answer with one of these two; a few return Pick::use with the text of a particular
// sense instead.
const Pick keep = Pick::keep();
const Pick skip = Pick::skip();

// The length test must come first: the sizes are unsigned, so a one-letter word against "er" would
// wrap to a huge offset and compare() would throw.
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Verbs and their senses.

Pick see(const C& c, const L&) {
    // "i see" with nothing after it is skipped here, while a bare "see" has no word before it,
    // passes both of these tests and is kept at the next one.
    if (in(c.prev, subjects()) && !c.next) return skip;
    if (is(c.prev, "no")) return skip;
    if (!c.next) return keep;
    // "you all" arrives as one word with a space in it. LIST splits its text at spaces, so it
    // can't hold that word and a separate comparison is needed. The pronoun rule has matching
    // tests after "see", so "see you later" drops both words; change the two together.
    if (in(c.next, LIST("you ya")) || is(c.next, "you all")) {
        if (!c.next2) return skip;
        if (in(c.next2, seeYouWhen())) return skip;
        return keep;
    }
    return keep;
}

// Skips when a person is the object, either directly ("know him") or behind a determiner ("know my
// sister", where next is "my" and next2 is "sister").
Pick know(const C& c, const L& l) {
    if (in(c.next, objects())) return skip;
    if (isSomeone(l, c.next)) return skip;
    if (in(c.next, determiners()) && isSomeone(l, c.next2)) return skip;
    // "you know" by itself is skipped, but in "do you know" prev2 is "do", so the verb is kept.
    if (is(c.prev, "you") && !c.next) return c.prev2 ? keep : skip;
    return keep;
}

// Decides between the verb (keep) and the "near" sense from the neighbours. The tests overlap, so
// their order matters: "very close friend" returns "near" on "very" before the "friend" test could
// skip it.
Pick close(const C& c, const L&) {
    if (in(c.prev, LIST("so too very really pretty quite getting get got come came coming stay "
                        "how as super that")))
        return Pick::use("near");
    // Must stand before the plain subjects() test below: in "are you close" the word before is
    // "you", which that test would take as someone closing something.
    if (in(c.prev2, be()) && in(c.prev, subjects())) return Pick::use("near");
    if (in(c.next, LIST("friend friends"))) return skip;
    // A following object marks the verb, and this outranks the be() test further down.
    if (in(c.next, LIST("the this that it your my all tab tabs window app apps door them out "
                        "down everything")))
        return keep;
    if (in(c.next, LIST("to by enough call one ones together"))) return Pick::use("near");
    if (in(c.prev, be())) return Pick::use("near");
    // modals() also holds "to", so "to close" is kept as a verb.
    if (in(c.prev, modals())) return keep;
    if (in(c.prev, subjects())) return keep;
    return c.alone ? keep : skip;
}

// With nothing before it, this is a command such as "open the door" and is kept; after a form of
// "be" or a word like "still" it describes a state and is skipped.
Pick open(const C& c, const L&) {
    if (!c.prev) return keep;
    if (in(c.prev, be())) return skip;
    if (in(c.prev, LIST("still now wide stay stays keep"))) return skip;
    return keep;
}

// "i'd like" becomes "want", "i like" is kept, and a "like" that opens a longer phrase is skipped.
// The test for a lone word comes first because the missing previous word would otherwise turn it
// into a skip.
Pick like(const C& c, const L&) {
    if (c.alone) return keep;
    if (in(c.prev, LIST("would i'd you'd we'd they'd he'd she'd"))) return Pick::use("want");
    if (!c.prev) return skip;
    if (in(c.prev, subjects())) return keep;
    if (in(c.prev, LIST("don't dont do does doesn't did didn't really also actually to who still "
                        "might will")))
        return keep;
    return skip;
}

// A number or determiner before it makes it a noun, as in "3 likes".
Pick likes(const C& c, const L&) {
    if (isNumber(c.prev)) return skip;
    if (in(c.prev, determiners())) return skip;
    return keep;
}

// Kept where it links to a thing, as in "she is a teacher", and skipped before other words, as in
// "she is happy". The last two tests are the same as in beKept(), which the pronoun rule uses to
// decide whether the pronoun before "is" or "are" stays; keep them in step.
Pick beVerb(const C& c, const L& l) {
    if (!c.prev) return skip;
    if (in(c.prev, LIST("where here there"))) return skip;
    if (in(c.next, determiners()) || is(c.next, "one")) return keep;
    if (noun(l, c.next)) return keep;
    return skip;
}

Pick have(const C& c, const L& l) {
    // This must precede the determiners() test, which contains "a" and "an": "have a break" is
    // skipped here, while "have a dog" goes on and is kept.
    if ((is(c.next, "a") || is(c.next, "an")) &&
        in(c.next2, LIST("good nice great look try go break rest seat word wonderful lovely safe "
                         "fun")))
        return skip;
    if (in(c.next, determiners())) return keep;
    if (isNumber(c.next)) return keep;
    if (in(c.next, numberWords())) return keep;
    if (noun(l, c.next)) return keep;
    return skip;
}

// Skips the sense of functioning, as in "it doesn't work"; the word before decides alone.
Pick work(const C& c, const L&) {
    if (in(c.prev, LIST("it doesn't didn't won't does will might should would can't that this "
                        "they these")))
        return skip;
    return keep;
}

// Keeps the noun and skips the verb, which shows in what comes before ("to book", "we book") or
// after ("book a", "book online").
Pick book(const C& c, const L&) {
    if (in(c.prev, modals())) return skip;
    if (in(c.prev, subjects())) return skip;
    if (in(c.next, LIST("a an now it me us online your tickets"))) return skip;
    return keep;
}

// A determiner or a word such as "smart" before it marks the noun, as in "smart watch"; the verb
// is kept.
Pick watchView(const C& c, const L&) {
    if (in(c.prev, determiners())) return skip;
    if (in(c.prev, LIST("smart great nice beautiful"))) return skip;
    return keep;
}

// The tests on the word before run first, so "missed call" is skipped even when nothing follows.
// After them, a "call" that ends the phrase or precedes a time word is kept, and "call me" falls
// through to skip.
Pick call(const C& c, const L&) {
    if (in(c.prev, determiners())) return skip;
    if (isNumber(c.prev)) return skip;
    if (in(c.prev, LIST("good bad close tough right wrong great final last missed phone")))
        return skip;
    if (c.alone) return keep;
    if (!c.next) return keep;
    if (in(c.next, LIST("later now tonight tomorrow today again soon"))) return keep;
    return skip;
}

Pick goCome(const C& c, const L&) {
    if (in(c.next, LIST("home back"))) return skip;
    return keep;
}

Pick save(const C& c, const L&) {
    if (in(c.next, LIST("money time life lives energy"))) return skip;
    return keep;
}

// Function words.

Pick notRule(const C& c, const L&) {
    // helpers() has neither "is", "are" nor "have", so the next test adds them.
    if (in(c.prev, helpers())) return skip;
    if (in(c.prev, beHelpers()) || is(c.prev, "have")) return skip;
    // Catches contractions that the lists above lack, such as "i'm not".
    if (c.prev && c.prev->find('\'') != std::string_view::npos) return skip;
    if (!c.next) return skip;
    if (in(c.next, LIST("now yet a an the all only even me you him her us them this that here "
                        "there today tomorrow yesterday one really quite always every much many "
                        "enough at in on to for with")))
        return skip;
    return keep;
}

Pick that(const C& c, const L& l) {
    // After these words "that" joins a clause, as in "said that" or "so that", instead of pointing
    // at something.
    if (in(c.prev, LIST("said say says think thought know knew hope believe feel felt sure so "
                        "such realise realize mean means guess glad shows show seems seem now "
                        "except given")))
        return skip;
    // A noun before it makes "that" a relative word, as in "the phone that".
    if (noun(l, c.prev)) return skip;
    if (!c.next) return keep;
    if (in(c.next, LIST("is was one ones way thing guy 's"))) return keep;
    // Looked up once, then handed to describes() and used again for the noun test.
    const EntryFacts next = facts(l, c.next);
    // In "that big house" an adjective stands between "that" and its noun, so it is skipped. A
    // noun directly after it is kept only when its measure word is the general one.
    if (describes(l, c.next, next, c.next2)) return skip;
    if (next.noun) return next.generalMw ? keep : skip;
    if (in(c.prev, LIST("like of do did see saw love want about at on with for"))) return keep;
    return skip;
}

// Makes the same adjective and noun tests as the "that" rule but falls back to keep. With nothing
// after it, the facts are all false and the word is kept.
Pick thisRule(const C& c, const L& l) {
    const EntryFacts next = facts(l, c.next);
    if (describes(l, c.next, next, c.next2)) return skip;
    if (next.noun && !next.generalMw) return skip;
    return keep;
}

// Kept only as an opening question word, on its own or before an auxiliary: "where is" is kept,
// "when i" is skipped.
Pick whenWhoWhere(const C& c, const L&) {
    if (c.prev) return skip;
    if (c.next && !in(c.next, questionAux())) return skip;
    return keep;
}

// Tries to tell joined things from joined clauses. "and she left" has a subject and a further
// word, so it is skipped; "and you" at the end is kept.
Pick andRule(const C& c, const L&) {
    if (in(c.next, subjects()) && c.next2) return skip;
    if (in(c.next, clause())) return skip;
    // A past form such as "called" starts a clause. The length limit spares three-letter words
    // such as "red" and "bed"; endsWith() does its own bounds check.
    if (c.next && c.next->size() >= 4 && endsWith(*c.next, "ed")) return skip;
    return keep;
}

// Skips "about" as an estimate ("about 5") and in "what about" or "how about".
Pick about(const C& c, const L&) {
    if (isNumber(c.next)) return skip;
    if (in(c.next, LIST("to an a half time"))) return skip;
    if (in(c.prev, LIST("what how"))) return skip;
    return keep;
}

// Skips verb phrases such as "log in", then amounts such as "in 5", set phrases such as "in love",
// and languages; what remains is kept as a place.
Pick inRule(const C& c, const L&) {
    if (in(c.prev, LIST("log logged sign signed check checked come came get got plug plugged "
                        "fill filled give gave turn believe interested involved zoom join joined "
                        "fall fell jump tuned tune opt")))
        return skip;
    if (isNumber(c.next)) return skip;
    if (in(c.next, LIST("love time case fact order general particular front charge touch mind "
                        "half a an")))
        return skip;
    if (in(c.next, LIST("english chinese cantonese mandarin french japanese korean spanish "
                        "german")))
        return skip;
    return keep;
}

// Apart from the lone word, only an opening "back to" is kept.
Pick back(const C& c, const L&) {
    if (c.alone) return keep;
    if (c.prev) return skip;
    if (!c.next) return skip;
    if (is(c.next, "to")) return keep;
    return skip;
}

Pick next(const C& c, const L&) {
    if (is(c.next, "to")) return skip;
    if (in(c.next, timeWords())) return skip;
    return keep;
}

// "how do" is kept; before other words, as in "how big", it is skipped.
Pick how(const C& c, const L&) {
    if (c.alone) return keep;
    if (in(c.next, LIST("to do does did can could should would will"))) return keep;
    return skip;
}

Pick what(const C& c, const L&) {
    if (is(c.next, "time") || is(c.next, "about")) return skip;
    return keep;
}

// Kept before a noun, as in "more coffee", and skipped where it only raises another word, as in
// "more beautiful".
Pick more(const C& c, const L& l) {
    if (c.alone) return keep;
    if (!c.next) return keep;
    if (noun(l, c.next)) return keep;
    return skip;
}

Pick than(const C& c, const L&) {
    // "bigger than" is caught by its ending; the list below is needed for forms without it, such
    // as "more", "less" and "worse".
    if (c.prev && endsWith(*c.prev, "er")) return skip;
    if (in(c.prev, LIST("more less rather other better worse"))) return skip;
    return keep;
}

// Kept where it opens a clause ("so he left") and skipped where it strengthens a word ("so good").
Pick so(const C& c, const L&) {
    if (!c.next) return skip;
    if (in(c.next, subjects())) return keep;
    if (in(c.next, LIST("i'm it's we're they're you're that's let's there now"))) return keep;
    return skip;
}

Pick ifRule(const C& c, const L&) {
    if (in(c.prev, LIST("as even ask asked asks asking see wonder wondering know check sure what")))
        return skip;
    // Looks one word further back, for "ask him if".
    if (in(c.prev2, LIST("ask asked asks asking check see"))) return skip;
    return keep;
}

Pick but(const C& c, const L&) {
    if (in(c.prev, LIST("all nothing anything everything last anyone no"))) return skip;
    return keep;
}

// Nouns, adjectives and set phrases.

Pick phone(const C& c, const L&) {
    if (in(c.next, LIST("call calls number numbers"))) return skip;
    return keep;
}

Pick good(const C& c, const L&) {
    if (is(c.prev, "for")) return skip;
    if (in(c.next, LIST("morning afternoon evening night luck job bye"))) return skip;
    return keep;
}

Pick happy(const C& c, const L&) {
    if (in(c.next, LIST("new birthday holidays christmas easter anniversary halloween hour")))
        return skip;
    return keep;
}

// "happy new year" is handled by three rules that must agree: "happy" skips on the "new" after it,
// "new" on the "happy" before it, and "year" on both. Changing one would leave part of the
// greeting standing.
Pick newRule(const C& c, const L&) {
    return is(c.prev, "happy") ? skip : keep;
}

Pick year(const C& c, const L&) {
    return is(c.prev, "new") && is(c.prev2, "happy") ? skip : keep;
}

// Kept only before a noun that is not a person. An absent next word has no noun fact, so it ends
// in the first skip.
Pick old(const C& c, const L& l) {
    const EntryFacts next = facts(l, c.next);
    if (!next.noun) return skip;
    if (next.person) return skip;
    if (is(c.prev, "how")) return skip;
    return keep;
}

Pick day(const C& c, const L&) {
    if (in(c.prev, LIST("good nice great lovely"))) return skip;
    return keep;
}

Pick time(const C& c, const L&) {
    if (in(c.prev, LIST("what what's good great nice next last first long every this that one "
                        "two three any each same a on in at from some whole")))
        return skip;
    // Reaches over one word, and the prefix test also takes contractions: "what's the time" has
    // "what's" as prev2.
    if (c.prev2 && c.prev2->starts_with("what")) return skip;
    return keep;
}

// Numbers.

Pick two(const C& c, const L& l) {
    if (is(c.next, "of")) return Pick::use("two (of something)");
    if (in(c.next, ageOrClock())) return Pick::use("two (of something)");
    if (const EntryFacts next = facts(l, c.next); next.noun && next.bare)
        return Pick::use("two (of something)");
    return count(c, l);
}

Pick howMany(const C& c, const L& l) {
    if (c.alone) return keep;
    if (const EntryFacts next = facts(l, c.next); next.noun && next.bare) return keep;
    return skip;
}

#undef LIST

} // namespace

// Looked up by exact text, so a word with a space such as "twenty one" must arrive as one word to
// match. ruleFor() checks the pronouns before this table, so an entry for one of them here would
// have no effect there.
const std::unordered_map<std::string_view, Rule>& wordRules() {
    static const std::unordered_map<std::string_view, Rule> rules = {
        {"see", see},
        {"know", know},
        {"close", close},
        {"open", open},
        {"like", like},
        {"likes", likes},
        {"is", beVerb},
        {"are", beVerb},
        {"am", beVerb},
        {"have", have},
        {"work", work},
        {"book", book},
        {"watch", watchView},
        {"view", watchView},
        {"call", call},
        {"calls", call},
        {"go", goCome},
        {"come", goCome},
        {"save", save},
        {"not", notRule},
        {"that", that},
        {"this", thisRule},
        {"when", whenWhoWhere},
        {"who", whenWhoWhere},
        {"where", whenWhoWhere},
        {"and", andRule},
        {"about", about},
        {"in", inRule},
        {"back", back},
        {"next", next},
        {"how", how},
        {"what", what},
        {"more", more},
        {"than", than},
        {"so", so},
        {"if", ifRule},
        {"but", but},
        {"phone", phone},
        {"good", good},
        {"happy", happy},
        {"new", newRule},
        {"year", year},
        {"old", old},
        {"day", day},
        {"days", day},
        {"time", time},
        {"two", two},
        {"one", count},
        {"three", count},
        {"four", count},
        {"five", count},
        {"six", count},
        {"seven", count},
        {"eight", count},
        {"nine", count},
        {"ten", count},
        {"eleven", count},
        {"twenty", count},
        {"twenty one", count},
        {"ninety nine", count},
        {"a hundred", count},
        {"a thousand", count},
        {"zero", count},
        {"how many", howMany},
    };
    return rules;
}

} // namespace tesk::Senses::kit
