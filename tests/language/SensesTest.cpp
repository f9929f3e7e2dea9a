// The sense rules, seen through the glossary: each text is read and the
// entries shown for it are compared. The fixture glossary has the rules'
// nouns with measure words (day and year bare, friend general, book specific).

#include "language/Senses.h"
#include "FixtureGlossary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tesk {
namespace {

// One text and the English keys of the entries it must show. The list is compared whole, so order
// and number count too: "see you at home" must give see, you, home in that order, and an empty
// list means that the whole text stays in English.
struct Case {
    std::u16string text;
    std::vector<std::string> shown;
};

// Sends each text through a complete glossary lookup, so a case covers the search for words and
// their neighbours as well as the rule; the later tables hand contexts straight to Senses::pick.
// EXPECT_EQ is not fatal, so one wrong text does not hide the next.
void expectShown(const std::vector<Case>& cases) {
    auto g = test::fixtureGlossary();
    for (auto& c : cases)
        EXPECT_EQ(test::ens(g->find(c.text)), c.shown) << toUtf8(c.text);
}

TEST(Senses, Pronouns) {
    expectShown({
        {u"Thank you", {"thank you"}}, // the phrase claims "you"
        {u"thanks, bless you", {}},
        {u"see you later", {}},
        {u"see you at home", {"see", "you", "home"}},
        {u"I can", {}},
        {u"I love", {"I"}},
        {u"you are a friend", {"you", "friend"}},
        {u"you are happy", {"happy"}},
        {u"I have done", {}},
        {u"I have a car", {"I", "have", "car"}},
        {u"you know", {}},
        {u"you know him", {"you"}},
        {u"you guys", {}},
        {u"i see", {}}, // a lowercase i is never shown
    });
}

// A number before a noun depends on the noun's measure word. "three days" keeps three because day
// is counted bare; "three books" drops it because book needs a specific one. two has a second
// entry for counting, so "two days" shows "two (of something)", while "two" by itself shows the
// plain entry. After "page" the number stays in English.
TEST(Senses, Counts) {
    expectShown({
        {u"three days", {"three", "day"}},
        {u"three books", {"book"}},
        {u"three o'clock", {"three"}},
        {u"a hundred people", {"a hundred", "people"}},
        {u"page two", {}},
        {u"one, two", {"one", "two"}},
        {u"two of them", {"two (of something)"}},
        {u"two days", {"two (of something)", "day"}},
        {u"two books", {"book"}},
        {u"two", {"two"}},
        {u"How many days?", {"how many", "day"}},
        {u"how many books", {"book"}},
    });
}

// One spelling can lead to different entries. After "so" or before "to", close shows the entry
// near; as the whole text or after "they" it shows the verb; before "friends" it stays in English
// while friend is still shown. "very, close" gives nothing, unlike "Close" as the whole text, so a
// word on the other side of a comma still makes a difference.
TEST(Senses, CloseLikeAndFriends) {
    expectShown({
        {u"close the door", {"close"}},
        {u"so close", {"near"}},
        {u"is it close", {"it", "near"}},
        {u"close to home", {"near", "home"}},
        {u"close friends", {"friend"}},
        {u"Close", {"close"}},
        {u"they close early", {"they", "close"}},
        {u"very, close", {}},
        {u"would like", {"want"}},
        {u"I like", {"I", "like"}},
        {u"looks like", {}},
        {u"Like", {"like"}},
        {u"happy new year", {}},
        {u"good time", {"good"}},
        {u"what time is it", {"it"}},
        {u"Open", {"open"}},
        {u"it is open", {"it"}},
    });
}

// In "so close" the rule sends close to the entry near. With that entry gone the expected result
// is nothing at all: falling back to close's own entry, the verb, would show the wrong sense.
TEST(Senses, MissingUseKeyStaysInEnglish) {
    auto entries = test::fixtureEntries();
    // This has to happen before the glossary is built, as its constructor is given the list. Only
    // the key "near" goes, so the entry for close is still there to be wrongly chosen.
    std::erase_if(entries, [](const Entry& e) { return e.en == "near"; });
    Glossary g(entries);
    g.setWords({}, {}, true);
    EXPECT_TRUE(g.find(u"so close").empty());
}

TEST(Senses, RulesOnContexts) {
    // This lexicon was given no entries, so the results below rest on the rules' own word lists
    // and on spelling. "know" before "the boss" is still skipped, and so is "and" before "walked",
    // though no entry describes either neighbour.
    const Senses::Lexicon none;
    using P = Senses::Pick;
    struct Row {
        // The braces fill word, prev, prev2, next, next2 and alone in that order, and {} means no
        // word at that place. prev is the nearer word before, so prev "you" with prev2 "do" reads
        // "do you know". alone is a flag of its own and does not follow from empty neighbours.
        Senses::Context context;
        // keep shows the word's own entry and skip leaves the word in English. The third outcome,
        // use, shows the entry of another key; no row of this table expects it.
        P pick;
    } rows[] = {
        {{"than", "bigger", {}, {}, {}, false}, P::skip()},
        {{"than", "rather", {}, {}, {}, false}, P::skip()},
        {{"than", "apples", {}, {}, {}, false}, P::keep()},
        {{"in", "log", {}, {}, {}, false}, P::skip()},
        {{"in", {}, {}, "5", {}, false}, P::skip()},
        {{"in", {}, {}, "english", {}, false}, P::skip()},
        {{"in", {}, {}, "fact", {}, false}, P::skip()},
        {{"in", {}, {}, "the", "box", false}, P::keep()},
        {{"that", "think", {}, "x", {}, false}, P::skip()},
        {{"that", {}, {}, {}, {}, false}, P::keep()},
        {{"that", {}, {}, "'s", {}, false}, P::keep()},
        {{"not", "don't", {}, {}, {}, false}, P::skip()},
        {{"not", "x'y", {}, "ready", {}, false}, P::skip()},
        {{"not", {}, {}, "ready", {}, false}, P::keep()},
        {{"and", {}, {}, "walked", {}, false}, P::skip()},
        {{"and", {}, {}, "red", {}, false}, P::keep()},
        {{"and", {}, {}, "we", "go", false}, P::skip()},
        {{"when", {}, {}, "is", {}, false}, P::keep()},
        {{"when", "x", {}, {}, {}, false}, P::skip()},
        {{"back", {}, {}, "to", {}, false}, P::keep()},
        {{"back", {}, {}, {}, {}, true}, P::keep()},
        {{"so", {}, {}, "it's", {}, false}, P::keep()},
        {{"so", {}, {}, {}, {}, false}, P::skip()},
        {{"if", {}, {}, "you", {}, false}, P::keep()},
        {{"if", "me", "ask", {}, {}, false}, P::skip()},
        {{"time", "x", "what's", {}, {}, false}, P::skip()},
        {{"know", "you", {}, {}, {}, false}, P::skip()},
        {{"know", "you", "do", {}, {}, false}, P::keep()},
        {{"know", {}, {}, "the", "boss", false}, P::skip()},
        {{"calls", "3", {}, {}, {}, false}, P::skip()},
        {{"call", {}, {}, "me", {}, false}, P::skip()},
        {{"call", {}, {}, "later", {}, false}, P::keep()},
        {{"zero", {}, {}, "twenty one", {}, false}, P::keep()},
        {{"how many", {}, {}, {}, {}, true}, P::keep()},
        {{"you", {}, {}, "mean", {}, false}, P::skip()},
        {{"we", {}, {}, "see", {}, false}, P::skip()},
        {{"we", {}, {}, "see", "it", false}, P::keep()},
        {{"you", {}, {}, "lot", {}, false}, P::skip()},
        {{"they", {}, {}, "lot", {}, false}, P::keep()},
        {{"they", {}, {}, "know", {}, false}, P::keep()},
        {{"this", {}, {}, "big", {}, false}, P::skip()},
        {{"this", {}, {}, "is", "x", false}, P::keep()},
        {{"unknown", {}, {}, {}, {}, false}, P::keep()},
    };
    for (auto& r : rows) {
        // Rows carry no number, so the message has to identify a failing one: the word with its
        // nearest neighbour on each side, and "-" where there is none.
        EXPECT_EQ(Senses::pick(r.context, none), r.pick)
            << r.context.word << " prev=" << r.context.prev.value_or("-")
            << " next=" << r.context.next.value_or("-");
    }
}

// Every step of every word's rule, one context each that the step decides
// and that the steps after it would decide otherwise (where any could). The
// lexicon knows a few nouns: "book" with its own measure word, "day" and
// "year" counted bare, "friend" and "people" (persons) with the general one,
// "dog" (a person too), "car", and "time" without a measure word.
TEST(Senses, EveryRuleStep) {
    // The two texts are the zh and the yue measure word. bare has both empty, for nouns that
    // follow a number directly. The count rows depend on this: three is kept before "days" and
    // skipped before "books".
    const MeasureWord general{"个", "個"}, bare{"", ""}, volume{"本", "本"};
    // The lexicon can find just these nouns. "red", "tickets" and "boss" are not among them, so
    // rows with such a neighbour show what a rule does with a word that has no entry. The vector
    // must stay alive and unchanged while the lexicon is used, because the lookup below returns
    // pointers into it.
    const std::vector<Entry> entries = {
        test::entry("book", "书", "", {"books"}, volume),
        test::entry("day", "天", "", {"days"}, bare),
        test::entry("year", "年", "", {"years"}, bare),
        test::entry("friend", "朋友", "", {"friends"}, general),
        test::entry("people", "人", "", {}, general),
        test::entry("dog", "狗", "", {"dogs"}, MeasureWord{"只", "隻"}),
        test::entry("car", "车", "", {"cars"}, MeasureWord{"辆", "架"}),
        test::entry("time", "时间"),
    };
    // The lookup accepts a key or an alias, so a plural in a row leads to its noun's measure word.
    // "books" finds book with 本, and three before it is skipped; "days" finds day, which is bare,
    // and three is kept. The comparison is exact, so the rows are written in lower case.
    const auto lexicon = Senses::Lexicon::overEntries([&](std::string_view word) -> const Entry* {
        // e has to be a reference: its address is returned, and a copy made for the loop would be
        // gone when the caller reads it.
        for (const Entry& e : entries) {
            if (e.en == word ||
                std::find(e.aliases.begin(), e.aliases.end(), word) != e.aliases.end())
                return &e;
        }
        return nullptr;
    });
    using P = Senses::Pick;
    // use only names a key. The lexicon above has no entry for near, want or "two (of something)",
    // and the rows expect those picks all the same. A missing target is dealt with later, in the
    // glossary's lookup, as the test without the near entry shows.
    const P keep = P::keep(), skip = P::skip(), near = P::use("near"), want = P::use("want"),
            twoOf = P::use("two (of something)");
    // Where two steps could apply, the rows fix which one wins. close after "so" gives near even
    // though "the" follows. After "is", a following "door" keeps the verb and "friends" skips it,
    // while "was" with nothing after it gives near. Changing the order of steps in a rule can
    // therefore break rows that look unrelated.
    struct Row {
        Senses::Context context; // word, prev, prev2, next, next2, alone
        P pick;
    };
    // Rows that differ in one field show what that field does. three is kept before "o'clock",
    // "years old" and another number, but skipped before "red", which has no entry, and after
    // "page". "people" has the general measure word and divides the numbers: three is skipped
    // before it, "a hundred" and "a thousand" are kept.
    const Row rows[] = {
        // Pronouns.
        {{"you", "thank", {}, {}, {}, false}, skip},
        {{"you", "see", {}, {}, {}, false}, skip},
        {{"you all", "see", {}, "later", {}, false}, skip},
        {{"you", "see", {}, "at", {}, false}, keep},
        {{"he", "x", {}, {}, {}, false}, keep},
        {{"i", {}, {}, "can", {}, false}, skip},
        {{"i", {}, {}, "think", {}, false}, skip},
        {{"you", {}, {}, "are", "happy", false}, skip},
        {{"you", {}, {}, "are", "a", false}, keep},
        {{"it", {}, {}, "is", "x", false}, keep}, // "it" has no rule
        {{"she", {}, {}, "is", "friend", false}, keep},
        {{"i", {}, {}, "have", "done", false}, skip},
        {{"i", {}, {}, "have", "cars", false}, keep},
        {{"we", {}, {}, "see", {}, false}, skip},
        {{"you", {}, {}, "know", {}, false}, skip},
        {{"they", {}, {}, "know", {}, false}, keep},
        {{"you", {}, {}, "guys", {}, false}, skip},
        {{"you", {}, {}, "two", {}, false}, skip},
        {{"we", {}, {}, "two", {}, false}, keep},
        {{"she", {}, {}, "runs", {}, false}, keep},
        // The count rule.
        {{"three", {}, {}, {}, {}, true}, keep},
        {{"three", {}, {}, {}, {}, false}, keep},
        {{"three", "one", {}, {}, {}, false}, keep},
        {{"three", "page", {}, {}, {}, false}, skip},
        {{"three", {}, {}, "o'clock", {}, false}, keep},
        {{"three", {}, {}, "years old", {}, false}, keep},
        {{"three", {}, {}, "twenty one", {}, false}, keep},
        {{"three", {}, {}, "days", {}, false}, keep},
        {{"three", {}, {}, "books", {}, false}, skip},
        {{"three", {}, {}, "people", {}, false}, skip},
        {{"a hundred", {}, {}, "people", {}, false}, keep},
        {{"a thousand", {}, {}, "people", {}, false}, keep},
        {{"three", {}, {}, "red", {}, false}, skip},
        // Verbs.
        {{"see", "i", {}, {}, {}, false}, skip},
        {{"see", "no", {}, "way", {}, false}, skip},
        {{"see", "to", {}, {}, {}, false}, keep},
        {{"see", {}, {}, "you", {}, false}, skip},
        {{"see", {}, {}, "ya", "later", false}, skip},
        {{"see", {}, {}, "you all", "soon", false}, skip},
        {{"see", {}, {}, "you", "at", false}, keep},
        {{"see", {}, {}, "it", {}, false}, keep},
        {{"know", {}, {}, "him", {}, false}, skip},
        {{"know", {}, {}, "dog", {}, false}, skip},  // the person test
        {{"know", {}, {}, "boss", {}, false}, skip}, // the list of people
        {{"know", {}, {}, "the", "dogs", false}, skip},
        {{"know", {}, {}, "the", "cars", false}, keep},
        {{"know", "you", {}, {}, {}, false}, skip},
        {{"know", "you", "do", {}, {}, false}, keep},
        {{"know", {}, {}, "it", {}, false}, keep},
        {{"close", "so", {}, "the", {}, false}, near},
        {{"close", "getting", {}, {}, {}, false}, near},
        {{"close", "it", "is", "the", {}, false}, near},
        {{"close", "is", {}, "friends", {}, false}, skip},
        {{"close", "is", {}, "door", {}, false}, keep},
        {{"close", {}, {}, "to", {}, false}, near},
        {{"close", "was", {}, {}, {}, false}, near},
        {{"close", "please", {}, {}, {}, false}, keep},
        {{"close", "they", {}, {}, {}, false}, keep},
        {{"close", {}, {}, {}, {}, true}, keep},
        {{"close", "x", {}, {}, {}, false}, skip},
        {{"open", {}, {}, "x", {}, false}, keep},
        {{"open", "is", {}, {}, {}, false}, skip},
        {{"open", "wide", {}, {}, {}, false}, skip},
        {{"open", "please", {}, {}, {}, false}, keep},
        {{"like", {}, {}, {}, {}, true}, keep},
        {{"like", "would", {}, {}, {}, false}, want},
        {{"like", "i'd", {}, {}, {}, false}, want},
        {{"like", {}, {}, "x", {}, false}, skip},
        {{"like", "we", {}, {}, {}, false}, keep},
        {{"like", "really", {}, {}, {}, false}, keep},
        {{"like", "looks", {}, {}, {}, false}, skip},
        {{"likes", "5", {}, {}, {}, false}, skip},
        {{"likes", "no", {}, {}, {}, false}, skip},
        {{"likes", "she", {}, {}, {}, false}, keep},
        {{"is", {}, {}, "the", {}, false}, skip},
        {{"are", "where", {}, "the", {}, false}, skip},
        {{"am", "i", {}, "one", {}, false}, keep},
        {{"is", "it", {}, "a", {}, false}, keep},
        {{"is", "it", {}, "books", {}, false}, keep},
        {{"is", "it", {}, "red", {}, false}, skip},
        {{"have", {}, {}, "a", "look", false}, skip},
        {{"have", {}, {}, "an", "fun", false}, skip},
        {{"have", {}, {}, "a", "car", false}, keep},
        {{"have", {}, {}, "5", {}, false}, keep},
        {{"have", {}, {}, "three", {}, false}, keep},
        {{"have", {}, {}, "cars", {}, false}, keep},
        {{"have", {}, {}, "done", {}, false}, skip},
        {{"work", "doesn't", {}, {}, {}, false}, skip},
        {{"work", "at", {}, {}, {}, false}, keep},
        {{"book", "to", {}, {}, {}, false}, skip},
        {{"book", "i", {}, {}, {}, false}, skip},
        {{"book", {}, {}, "tickets", {}, false}, skip},
        {{"book", "the", {}, {}, {}, false}, keep},
        {{"watch", "my", {}, {}, {}, false}, skip},
        {{"watch", "smart", {}, {}, {}, false}, skip},
        {{"view", "beautiful", {}, {}, {}, false}, skip},
        {{"view", "to", {}, {}, {}, false}, keep},
        {{"call", "the", {}, {}, {}, false}, skip},
        {{"calls", "3", {}, {}, {}, false}, skip},
        {{"call", "missed", {}, {}, {}, false}, skip},
        {{"call", {}, {}, {}, {}, true}, keep},
        {{"call", "please", {}, {}, {}, false}, keep},
        {{"call", {}, {}, "later", {}, false}, keep},
        {{"call", {}, {}, "me", {}, false}, skip},
        {{"go", {}, {}, "home", {}, false}, skip},
        {{"come", {}, {}, "back", {}, false}, skip},
        {{"go", {}, {}, "to", {}, false}, keep},
        {{"save", {}, {}, "money", {}, false}, skip},
        {{"save", {}, {}, "file", {}, false}, keep},
        // Function words.
        {{"not", "do", {}, "ready", {}, false}, skip},
        {{"not", "is", {}, "ready", {}, false}, skip},
        {{"not", "have", {}, "ready", {}, false}, skip},
        {{"not", "x'y", {}, "ready", {}, false}, skip},
        {{"not", "why", {}, {}, {}, false}, skip},
        {{"not", {}, {}, "yet", {}, false}, skip},
        {{"not", {}, {}, "ready", {}, false}, keep},
        {{"that", "think", {}, "is", {}, false}, skip},
        {{"that", "book", {}, "is", {}, false}, skip},
        {{"that", "like", {}, {}, {}, false}, keep},
        {{"that", {}, {}, "is", {}, false}, keep},
        {{"that", "like", {}, "big", {}, false}, skip},
        {{"that", "like", {}, "red", "cars", false}, skip},
        {{"that", {}, {}, "friend", {}, false}, keep},
        {{"that", "like", {}, "book", {}, false}, skip},
        {{"that", "about", {}, "red", {}, false}, keep},
        {{"that", {}, {}, "red", {}, false}, skip},
        {{"this", {}, {}, "red", "book", false}, skip},
        {{"this", {}, {}, "book", {}, false}, skip},
        {{"this", {}, {}, "friend", {}, false}, keep},
        {{"when", "and", {}, {}, {}, false}, skip},
        {{"who", {}, {}, "knows", {}, false}, skip},
        {{"where", {}, {}, "is", {}, false}, keep},
        {{"where", {}, {}, {}, {}, false}, keep},
        {{"and", {}, {}, "we", "go", false}, skip},
        {{"and", {}, {}, "we", {}, false}, keep},
        {{"and", {}, {}, "eat", {}, false}, skip},
        {{"and", {}, {}, "walked", {}, false}, skip},
        {{"and", {}, {}, "red", {}, false}, keep},
        {{"about", {}, {}, "5", {}, false}, skip},
        {{"about", {}, {}, "half", {}, false}, skip},
        {{"about", "how", {}, "it", {}, false}, skip},
        {{"about", {}, {}, "it", {}, false}, keep},
        {{"in", "log", {}, {}, {}, false}, skip},
        {{"in", {}, {}, "5", {}, false}, skip},
        {{"in", {}, {}, "fact", {}, false}, skip},
        {{"in", {}, {}, "english", {}, false}, skip},
        {{"in", {}, {}, "the", {}, false}, keep},
        {{"back", {}, {}, {}, {}, true}, keep},
        {{"back", "go", {}, "to", {}, false}, skip},
        {{"back", {}, {}, {}, {}, false}, skip},
        {{"back", {}, {}, "to", {}, false}, keep},
        {{"back", {}, {}, "up", {}, false}, skip},
        {{"next", {}, {}, "to", {}, false}, skip},
        {{"next", {}, {}, "year", {}, false}, skip},
        {{"next", {}, {}, "page", {}, false}, keep},
        {{"how", {}, {}, {}, {}, true}, keep},
        {{"how", {}, {}, "to", {}, false}, keep},
        {{"how", {}, {}, "nice", {}, false}, skip},
        {{"how", {}, {}, {}, {}, false}, skip},
        {{"what", {}, {}, "time", {}, false}, skip},
        {{"what", {}, {}, "about", {}, false}, skip},
        {{"what", {}, {}, "is", {}, false}, keep},
        {{"more", {}, {}, {}, {}, true}, keep},
        {{"more", "one", {}, {}, {}, false}, keep},
        {{"more", {}, {}, "time", {}, false}, keep},
        {{"more", {}, {}, "red", {}, false}, skip},
        {{"than", "bigger", {}, {}, {}, false}, skip},
        {{"than", "less", {}, {}, {}, false}, skip},
        {{"than", "apples", {}, {}, {}, false}, keep},
        {{"so", {}, {}, {}, {}, false}, skip},
        {{"so", {}, {}, "we", {}, false}, keep},
        {{"so", {}, {}, "it's", {}, false}, keep},
        {{"so", {}, {}, "red", {}, false}, skip},
        {{"if", "wonder", {}, {}, {}, false}, skip},
        {{"if", "me", "ask", {}, {}, false}, skip},
        {{"if", "and", {}, {}, {}, false}, keep},
        {{"but", "all", {}, {}, {}, false}, skip},
        {{"but", "x", {}, {}, {}, false}, keep},
        // Nouns, adjectives and set phrases.
        {{"phone", {}, {}, "number", {}, false}, skip},
        {{"phone", {}, {}, "case", {}, false}, keep},
        {{"good", "for", {}, {}, {}, false}, skip},
        {{"good", {}, {}, "morning", {}, false}, skip},
        {{"good", {}, {}, "book", {}, false}, keep},
        {{"happy", {}, {}, "birthday", {}, false}, skip},
        {{"happy", {}, {}, "days", {}, false}, keep},
        {{"new", "happy", {}, {}, {}, false}, skip},
        {{"new", "brand", {}, {}, {}, false}, keep},
        {{"year", "new", "happy", {}, {}, false}, skip},
        {{"year", "new", {}, {}, {}, false}, keep},
        {{"old", {}, {}, "red", {}, false}, skip},
        {{"old", {}, {}, {}, {}, false}, skip},
        {{"old", {}, {}, "friend", {}, false}, skip},
        {{"old", "how", {}, "car", {}, false}, skip},
        {{"old", {}, {}, "car", {}, false}, keep},
        {{"day", "nice", {}, {}, {}, false}, skip},
        {{"days", "lovely", {}, {}, {}, false}, skip},
        {{"day", "one", {}, {}, {}, false}, keep},
        {{"time", "what's", {}, {}, {}, false}, skip},
        {{"time", "every", {}, {}, {}, false}, skip},
        {{"time", "the", "whatever", {}, {}, false}, skip},
        {{"time", "the", {}, {}, {}, false}, keep},
        // Numbers.
        {{"two", {}, {}, "of", {}, false}, twoOf},
        {{"two", {}, {}, "o'clock", {}, false}, twoOf},
        {{"two", {}, {}, "days", {}, false}, twoOf},
        {{"two", {}, {}, "books", {}, false}, skip},
        {{"two", {}, {}, {}, {}, true}, keep},
        {{"how many", {}, {}, {}, {}, true}, keep},
        {{"how many", {}, {}, "days", {}, false}, keep},
        {{"how many", {}, {}, "books", {}, false}, skip},
        {{"how many", {}, {}, {}, {}, false}, skip},
    };
    for (const Row& r : rows) {
        const Senses::Context& c = r.context;
        // The message prints all the fields, since some rows differ only in the last: back without
        // neighbours is kept when alone is true and skipped when it is false.
        EXPECT_EQ(Senses::pick(c, lexicon), r.pick)
            << c.word << " prev=" << c.prev << " prev2=" << c.prev2 << " next=" << c.next
            << " next2=" << c.next2 << (c.alone ? " alone" : "");
    }
    // Every count word takes the count rule: shown alone, not before a noun
    // that needs a measure word.
    for (const char* count :
         {"one", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
          "twenty", "twenty one", "ninety nine", "a hundred", "a thousand", "zero"}) {
        EXPECT_EQ(Senses::pick({count, {}, {}, {}, {}, true}, lexicon), keep) << count;
        // "books" reaches book through its alias, and the measure word there makes the rule skip.
        // "a hundred" is skipped here too, so its exception before "people" does not extend to
        // nouns in general. two is not in this list: before "days" it gives its counting entry,
        // where three is simply kept.
        EXPECT_EQ(Senses::pick({count, {}, {}, "books", {}, false}, lexicon), skip) << count;
    }
}

// wordList gets its words in one string. Cutting this one at each of its five spaces would give
// six pieces, three of them empty, because of the spaces at both ends and the double one. Only a,
// b and c may remain, so the size must be 3.
TEST(Senses, WordListsSplitAtSingleSpaces) {
    auto list = Senses::wordList(" a  b c ");
    EXPECT_EQ(list.size(), 3u);
    EXPECT_TRUE(list.count("b"));
    EXPECT_FALSE(list.count(""));
    // One sample from each of two built-in lists: a list that came out empty would fail here.
    EXPECT_TRUE(Senses::nouns().count("settings"));
    EXPECT_TRUE(Senses::helpers().count("cannot"));
}

TEST(Senses, WordSetTagsSurviveGrowth) {
    // Enough words to grow the table several times; each word is tagged
    // twice, and the second tag must be added to the first.
    Senses::WordSet set;
    std::vector<std::string> words;
    for (int i = 0; i < 100; ++i)
        words.push_back("w" + std::to_string(i));
    // The tag is one of the eight low bits, so consecutive words differ: w8 gets 1 and w9 gets 2.
    // A lookup that stopped at the wrong word would tend to show the wrong bit.
    for (std::size_t i = 0; i < words.size(); ++i)
        set.insert(words[i], 1u << (i % 8));
    for (std::size_t i = 0; i < words.size(); ++i)
        set.insert(words[i], 1u << 8);
    // For w9 the expected value is 2 | 256 = 258. A second insert that replaced the tags would
    // leave 256, and one that got lost would leave 2.
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(set.tagsOf(Senses::Word(words[i])), (1u << (i % 8)) | (1u << 8)) << words[i];
    EXPECT_EQ(set.tagsOf(Senses::Word("w100")), 0u);
    EXPECT_EQ(set.tagsOf(Senses::Word()), 0u);
    // There were 200 inserts but only 100 different words: tagging a word again must not count it
    // twice.
    EXPECT_EQ(set.size(), words.size());
}

} // namespace
} // namespace tesk
