#pragma once
// The glossary: finds which glossary words and learner's words a text holds
// and where, with each occurrence's sense chosen from its neighbours, and
// keeps the sense questions and answers exchanged with the web page.

#include "language/Entry.h"
#include "language/OwnWords.h"
#include "language/Senses.h"
#include "language/Text.h"
#include "language/WordMatches.h"

#include <array>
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
    ~Glossary();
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

    // How a text is read: the tables of words and phrases laid out for the
    // sense pass, the buffers every pass reuses, and the pass itself. Only
    // the glossary's own files know its layout.
    class Reader;

    std::vector<Entry> entries_;
    // The learner's own words, and those of the list before.
    std::vector<std::unique_ptr<const Entry>> own_, previousOwn_;
    Index byWord_; // learner's own words
    std::optional<OwnWords> ownWords_;
    std::vector<EntryRef> ownKeyEntries_; // of each of ownWords_'s keys, in its order
    Index byKey_;
    std::vector<Phrase> phrases_;
    std::unique_ptr<Reader> reader_;
};

} // namespace tesk
