#pragma once
// The glossary: finds which glossary words and learner's words a text holds
// and where, with each occurrence's sense chosen from its neighbours, and
// keeps the sense questions and answers exchanged with the web page.

#include "language/Entry.h"
#include "language/OwnWords.h"
#include "language/Senses.h"
#include "language/Text.h"
#include "language/WordMatches.h"
#include "language/WordTable.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tesk {

// A question for the page: a text and the [start, end] UTF-16 offsets of its
// ambiguous units.
struct SenseQuestion {
    std::u16string text;
    std::vector<std::array<int, 2>> words;

    bool operator==(const SenseQuestion&) const = default;
};

class Glossary {
public:
    using Answers = std::vector<std::optional<std::string>>;

    struct Loaded {
        std::unique_ptr<Glossary> glossary; // absent when loading failed
        std::string error;                  // names the file and the problem
    };

    explicit Glossary(std::vector<Entry> entries);
    Glossary(const Glossary&) = delete;
    Glossary& operator=(const Glossary&) = delete;

    // Loads glossary.json from the resource bundle folder (Tesk_Tesk.bundle);
    // an absent folder is an error naming the bundle.
    static Loaded bundled(const std::optional<std::filesystem::path>& bundle);
    static Loaded load(const std::filesystem::path& file);

    // Installs the learner's word list: `newWords` are the `en` the page
    // flagged as new; `every` makes every glossary word eligible.
    void setWords(const std::vector<Entry>& words, std::unordered_set<std::string> newWords,
                  bool every);

    // All found words of the text, sorted by location, never overlapping.
    WordMatches find(std::u16string_view text);

    // The locations of eligible pronouns in `found` that stand right before
    // an English auxiliary and so read badly on their own.
    std::unordered_set<int> unreadable(std::u16string_view text, const WordMatches& found) const;

    // The sense pass over glossary words only.
    WordMatches senses(std::u16string_view text);

    // Whether a found word may be shown: `every`, or the learner's word.
    bool eligible(const Entry& entry) const { return every || yours.count(entry.en) > 0; }

    const std::vector<Entry>& entries() const { return entries_; }

    // Read-only views of the indexes, for inspection.
    const Entry* byKey(std::string_view en) const;
    const Entry* builtIn(std::string_view lowercasedWord) const;
    const Entry* ownWord(std::string_view lowercasedKey) const;
    struct Phrase {
        std::vector<std::string> words;
        EntryRef entry;
    };
    const std::vector<Phrase>& phrases() const { return phrases_; }
    bool hasOwnWordPattern() const { return ownWords_.has_value(); }

    // State shared with the page bridge, the screen readers and the tick.
    bool smart = false;
    bool mayAsk = true;
    std::unordered_map<std::u16string, Answers> answers;
    std::unordered_set<std::u16string> asked;
    std::vector<SenseQuestion> pending;
    std::unordered_set<std::string> yours;
    std::unordered_set<std::string> fresh;
    bool every = false;

    static constexpr int maxQuestionLength = 600;
    static constexpr std::size_t maxPending = 32;

private:
    using Index = std::unordered_map<std::string, EntryRef, Senses::WordHash, std::equal_to<>>;

    // Everything the sense pass needs to know about one lowercased word, in
    // one lookup: its glossary entry (through `en` or an alias), the sense
    // rule for it, and the phrases that begin with it.
    struct WordInfo {
        EntryRef entry = nullptr;
        Senses::Rule rule = nullptr;
        // phraseStarts_[phraseBegin, phraseEnd): the phrases that begin with
        // the word, as indexes into phrases_, ascending
        std::uint32_t phraseBegin = 0;
        std::uint32_t phraseEnd = 0;
        // A bit (the top six bits of the hash) for the second word of each
        // of those phrases, all bits if one has a single word: the words
        // after most phrase starts rule out every phrase at once.
        std::uint64_t phraseSeconds = 0;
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
        Senses::EntryFacts facts; // the rules' entry tests on the entry
    };
    // Each phrase's words joined by spaces (a phrase unit's word in a
    // neighbourhood) with its hash, that word's rule, and the entry's
    // ambiguity, beside phrases_.
    struct PhraseFacts {
        std::vector<std::uint64_t> wordHashes; // of each word, compared before the words
        std::string joined;
        std::uint64_t hash = 0;
        Senses::Rule rule = nullptr;
        bool ambiguous = false;
        Senses::Word unit; // `joined` with its hash, as a neighbourhood holds it
    };

    static unsigned secondWordBit(std::uint64_t hash) { return unsigned(hash >> 58); }

    const WordInfo* info(std::string_view lowercasedWord) const;

    // One word read from the text.
    struct alignas(64) WordSlot { // a cache line each
        // The word up to an apostrophe, as a match's range is: a plain
        // word's match copies it whole.
        TextRange range;
        // The whole token, apostrophe part included, as a neighbourhood
        // holds it: lowercased in the reader's buffer, with its hash and
        // its info (&absent_ for a word the glossary lacks).
        Senses::Word token;
        const WordInfo* whole() const { return static_cast<const WordInfo*>(token.known()); }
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

    std::vector<Entry> entries_;
    // The learner's own words, and those of the list before.
    std::vector<std::unique_ptr<const Entry>> own_, previousOwn_;
    Index byWord_; // learner's own words
    std::optional<OwnWords> ownWords_;
    std::vector<EntryRef> ownKeyEntries_; // of each of ownWords_'s keys, in its order
    // Lowercased `en` and aliases, and phrases' first words; the table
    // holds these and the first runs of own words' keys, marked.
    std::vector<std::pair<std::string, WordInfo>> tableWords_;
    WordTable<WordInfo> wordTable_;
    void buildWordTable();
    std::vector<std::uint32_t> phraseStarts_;
    Index byKey_;
    std::vector<Phrase> phrases_;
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
