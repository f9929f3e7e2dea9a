#pragma once
// The glossary's reader: the word finder's tables and buffers, laid out for
// speed, and the passes over a text that use them. Included only by the
// glossary's own files; the rest of the system sees Glossary alone.

#include "language/Glossary.h"
#include "language/WordTable.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tesk {

class Glossary::Reader {
public:
    // The glossary's lowercased keys (every `en` and alias) with the entry
    // each finds, in the order they were first seen; the glossary's phrases
    // must be in place already.
    Reader(Glossary& glossary, const std::vector<std::pair<std::string, EntryRef>>& keys);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Lays the table out again for the learner's own words now installed.
    void buildWordTable();

    // The glossary's entry for a lowercased word, through `en` or an alias.
    EntryRef entryOf(std::string_view lowercasedWord) const;

    // Every found word of the text, own words included (find).
    WordMatches find(std::u16string_view text);
    // The sense pass over glossary words only (senses).
    void senses(std::u16string_view text, WordMatches& found);

private:
    // Everything the sense pass needs to know about one lowercased word, in
    // one lookup: the rules' entry tests on its glossary entry (the facts it
    // is made of, so that a word of the text hands the rules its facts and
    // the reader its info with one pointer), the entry itself (through `en`
    // or an alias), the sense rule for it, and the phrases that begin with
    // it.
    struct WordInfo : Senses::EntryFacts {
        bool ambiguous = false; // the entry's
        // Whether some key of the learner's own words begins with this word
        // as its first run of letters and digits, when the reader matches
        // own words as it goes: only there may one begin.
        bool ownFirst = false;
        // Whether the entry is shown as it is, whatever the neighbours: it
        // has no rule and, when the pass is smart (plain[1]), is not
        // ambiguous either; outside smart mode an ambiguous entry is shown
        // as it is too, with no answer to replace it and no question to ask.
        std::array<bool, 2> plain{};
        EntryRef entry = nullptr;
        Senses::Rule rule = nullptr;
        // phraseStarts_[phraseBegin, phraseEnd): the phrases that begin with
        // the word, as indexes into the glossary's phrases, ascending
        std::uint32_t phraseBegin = 0;
        std::uint32_t phraseEnd = 0;
        // A bit (the top six bits of the hash) for the second word of each
        // of those phrases, all bits if one has a single word: the words
        // after most phrase starts rule out every phrase at once.
        std::uint64_t phraseSeconds = 0;
    };
    // Each phrase's words joined by spaces (a phrase unit's word in a
    // neighbourhood) with its hash, that word's rule, and the entry's
    // ambiguity, beside the glossary's phrases.
    struct PhraseFacts {
        std::vector<std::uint64_t> wordHashes; // of each word, compared before the words
        std::string joined;
        std::uint64_t hash = 0;
        Senses::Rule rule = nullptr;
        bool ambiguous = false;
        Senses::Word unit; // `joined` with its hash, as a neighbourhood holds it
    };

    static unsigned secondWordBit(std::uint64_t hash) { return unsigned(hash >> 58); }

    // One word read from the text.
    struct alignas(64) WordSlot { // a cache line each
        // The word up to an apostrophe, as a match's range is: a plain
        // word's match copies it whole.
        TextRange range;
        // The whole token, apostrophe part included, as a neighbourhood
        // holds it: lowercased in the reader's buffer, with its hash and
        // its info's facts (&absent_ for a word the glossary lacks).
        Senses::Word token;
        const WordInfo* whole() const { return static_cast<const WordInfo*>(token.facts()); }
        int end() const { return range.location + int(token->size()); }
        // The info of the part before the apostrophe, the same way;
        // &phraseHead_ once a phrase claims the word as its first
        const WordInfo* base = nullptr;
        // Cleared together as every word is read.
        std::uint32_t phraseAt = 0;     // phrase index + 1 starting here, or 0
        std::uint32_t phraseLength = 0; // that phrase's number of words
        // A clause break between the previous word and this one; set too
        // on the first word and on the slot after the last, which have no
        // neighbour on that side.
        bool breakBefore = false;
        bool used = false; // claimed by a phrase
    };
    // Buffers reused by every pass, so that reading a text allocates little.
    struct Scratch {
        // Sized for an empty text from the start: every pass writes at
        // least the notes after the last word.
        Scratch() { makeRoom(0); }
        std::size_t room = 0; // the buffers hold a text of this many units
        void makeRoom(std::size_t units);
        // Two slots before the text's first word, then its words, then the
        // slot after the last and one more. The first word and those four
        // have a break before them, so that a unit's neighbourhood is read
        // without a test of the text's ends.
        std::vector<WordSlot> words;
        WordSlot* firstWord() { return words.data() + 2; }
        // At each word's offsets, its token: lowercase ASCII, straight
        // apostrophes. Other bytes are left over and never read as text.
        std::string lowered;
        std::vector<std::uint64_t> alnumBits, otherBits; // see unitmasks::classify
        // Runs of ASCII letters and digits: each run's start, then its end
        std::vector<std::uint32_t> runEdges;
        // The words that may begin a phrase, as the word after them tells,
        // each noted by the slot after it: the first phraseWordCount
        std::vector<const WordSlot*> phraseWords;
        int phraseWordCount = 0;
        std::vector<std::pair<std::uint32_t, int>> candidates;
        std::vector<WordMatch> ownFound; // the learner's own words' matches, with their entries
        std::string ownKey;              // an own word's match, lowercased
        bool ownNeedsFullMatcher = false;
        std::vector<TextRange> ambiguous;
        // The matches of a text of more words than a list keeps in place,
        // before they are copied out: the list then takes from the heap
        // only for the matches it keeps.
        std::vector<WordMatch> longFound;
    };

    // Reads the words of the text into the scratch words and returns their
    // number; with `own`, also the own-word matches along the way.
    int readWords(std::u16string_view text, const OwnWords* own);
    // The own word matched at p, noted in the scratch matches: its end, or 0.
    int ownWordAt(std::u16string_view text, const OwnWords& own, int p);
    // The scratch matches from the full matcher's matches in the text: each
    // with the entry of its text lowercased.
    void ownEntriesOf(std::u16string_view text, const std::vector<TextRange>& matches);
    // The sense pass over the words read: appends its choices to `found`.
    void chooseSenses(std::u16string_view text, int count, WordMatches& found);

    Glossary& glossary_; // the owner, whose indexes and question state the pass uses
    // Lowercased `en` and aliases, and phrases' first words; the table
    // holds these and the first runs of own words' keys, marked.
    std::vector<std::pair<std::string, WordInfo>> tableWords_;
    WordTable<WordInfo> wordTable_;
    std::vector<std::uint32_t> phraseStarts_;
    std::vector<PhraseFacts> phraseFacts_;
    // The base info of a word that begins a phrase unit: not plain.
    WordInfo phraseHead_;
    // The info of a word the glossary lacks: plain, without an entry, so
    // that the unit loop passes over it on the plain path, and without
    // phrases.
    WordInfo absent_ = [] {
        WordInfo info;
        info.plain = {true, true};
        return info;
    }();
    Senses::Lexicon lexicon_;
    Scratch scratch_;
};

} // namespace tesk
