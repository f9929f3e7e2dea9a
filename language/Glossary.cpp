#include "language/Glossary.h"

#include "language/GlossaryFile.h"
#include "language/Words.h"

#include <unicode/unistr.h>

#include <algorithm>

namespace tesk {

Glossary::Glossary(std::vector<Entry> entries) : entries_(std::move(entries)) {
    // Every lowercased `en` and alias, and every phrase's first word, with
    // what the sense pass needs to know of it.
    std::unordered_map<std::string, EntryRef, Senses::WordHash, std::equal_to<>> entryOf;
    std::vector<std::string> order; // first-seen order, so the table is built the same every time
    auto note = [&](const std::string& word, EntryRef ref) {
        auto [it, added] = entryOf.try_emplace(word, ref);
        if (added) {
            order.push_back(word);
        } else if (ref) {
            it->second = ref;
        }
    };
    for (const Entry& entry : entries_) {
        EntryRef ref = &entry; // entries_ never changes after this
        byKey_.insert_or_assign(entry.en, ref);
        auto index = [&](const std::string& key) {
            std::string lower = lowercased(key);
            note(lower, ref);
            if (Words::isPhraseKey(key)) {
                auto words = Words::split(lower);
                if (!words.empty()) phrases_.push_back({std::move(words), ref});
            }
        };
        index(entry.en);
        for (auto& alias : entry.aliases)
            index(alias);
    }
    std::stable_sort(phrases_.begin(), phrases_.end(), [](const Phrase& a, const Phrase& b) {
        return a.words.size() > b.words.size();
    });
    std::unordered_map<std::string, std::vector<std::uint32_t>, Senses::WordHash, std::equal_to<>>
        phrasesFrom;
    for (std::size_t i = 0; i < phrases_.size(); ++i) {
        const Phrase& phrase = phrases_[i];
        note(phrase.words.front(), nullptr);
        phrasesFrom[phrase.words.front()].push_back(std::uint32_t(i));
        std::string joined;
        for (auto& w : phrase.words)
            joined += (joined.empty() ? "" : " ") + w;
        std::vector<std::uint64_t> wordHashes;
        for (auto& w : phrase.words)
            wordHashes.push_back(wordhash::of(w));
        const std::uint64_t hash = wordhash::of(joined);
        const Senses::Rule rule = Senses::ruleFor(joined);
        phraseFacts_.push_back({std::move(wordHashes),
                                std::move(joined),
                                hash,
                                rule,
                                phrase.entry->isAmbiguous(),
                                {}});
    }
    // Views of the joined words, now that they stay where they are.
    for (PhraseFacts& facts : phraseFacts_)
        facts.unit = Senses::Word(facts.joined, facts.hash);
    tableWords_.reserve(order.size());
    for (const std::string& word : order) {
        WordInfo wordInfo;
        wordInfo.entry = entryOf[word];
        wordInfo.rule = Senses::ruleFor(word);
        wordInfo.ambiguous = wordInfo.entry && wordInfo.entry->isAmbiguous();
        wordInfo.plain[0] = wordInfo.entry && !wordInfo.rule;
        wordInfo.plain[1] = wordInfo.plain[0] && !wordInfo.ambiguous;
        wordInfo.facts = Senses::factsOf(wordInfo.entry);
        wordInfo.phraseBegin = std::uint32_t(phraseStarts_.size());
        if (auto it = phrasesFrom.find(word); it != phrasesFrom.end()) {
            phraseStarts_.insert(phraseStarts_.end(), it->second.begin(), it->second.end());
            for (std::uint32_t p : it->second) {
                const auto& hashes = phraseFacts_[p].wordHashes;
                wordInfo.phraseSeconds |=
                    hashes.size() < 2 ? ~0ULL : 1ULL << secondWordBit(hashes[1]);
            }
        }
        wordInfo.phraseEnd = std::uint32_t(phraseStarts_.size());
        tableWords_.emplace_back(word, wordInfo);
    }
    // The rules see the glossary through its lowercased keys, with the hash
    // the word already carries. The lexicon lives inside the glossary, so it
    // never outlives it.
    lexicon_.entry = [this](const Senses::Word& word) -> const Entry* {
        const WordInfo* found = wordTable_.find(*word, word.hash());
        return found ? found->entry : nullptr;
    };
    lexicon_.owner = this;
    lexicon_.facts = [](const void* owner, const Senses::Word& word) -> Senses::EntryFacts {
        // A word of the text comes with the info the reader found for it.
        if (word.known()) return static_cast<const WordInfo*>(word.known())->facts;
        const auto* glossary = static_cast<const Glossary*>(owner);
        const WordInfo* found = glossary->wordTable_.find(*word, word.hash());
        return found ? found->facts : Senses::EntryFacts{};
    };
    setWords({}, {}, false);
}

Glossary::Loaded Glossary::load(const std::filesystem::path& file) {
    Loaded loaded;
    auto decoded = GlossaryFile::read(file);
    if (!decoded.entries) {
        loaded.error = file.string() + ": " + decoded.error;
        return loaded;
    }
    std::vector<Entry> kept;
    kept.reserve(decoded.entries->size());
    for (auto& entry : *decoded.entries) {
        if (!entry.zh.empty()) kept.push_back(std::move(entry));
    }
    loaded.glossary = std::make_unique<Glossary>(std::move(kept));
    return loaded;
}

Glossary::Loaded Glossary::bundled(const std::optional<std::filesystem::path>& bundle) {
    if (!bundle) return Loaded{nullptr, "unable to find bundle named Tesk_Tesk"};
    return load(*bundle / "glossary.json");
}

void Glossary::setWords(const std::vector<Entry>& words, std::unordered_set<std::string> newWords,
                        bool everyWord) {
    yours.clear();
    for (auto& w : words)
        yours.insert(w.en);
    fresh = std::move(newWords);
    every = everyWord;
    byWord_.clear();
    ownWords_.reset();
    previousOwn_ = std::move(own_);
    own_.clear();

    struct Key {
        std::string text;
        std::size_t characters;
    };
    std::vector<Key> keys;
    for (auto& word : words) {
        if (byKey_.count(word.en)) continue; // a glossary word: found with sense choice
        own_.push_back(std::make_unique<const Entry>(word));
        EntryRef ref = own_.back().get();
        auto add = [&](const std::string& key) {
            if (key.empty()) return;
            byWord_.insert_or_assign(lowercased(key), ref);
            keys.push_back({key, characterCount(key)});
        };
        add(word.en);
        for (auto& alias : word.aliases)
            add(alias);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.characters > b.characters; });
    std::vector<std::string> texts;
    texts.reserve(keys.size());
    ownKeyEntries_.clear();
    for (auto& k : keys) {
        // A key's match lowercases to the key lowercased (the reader only
        // matches keys of ASCII, where case is ASCII case), so the entry
        // that key names is known before any text is read.
        ownKeyEntries_.push_back(byWord_.at(lowercased(k.text)));
        texts.push_back(std::move(k.text));
    }
    ownWords_ = OwnWords::make(texts);
    buildWordTable();
}

void Glossary::buildWordTable() {
    // The glossary's words, with the first runs of the own words' keys
    // marked; a first run the glossary lacks is added as a word without an
    // entry, which reads like any word the glossary lacks.
    std::vector<std::pair<std::string_view, WordInfo>> table;
    table.reserve(tableWords_.size());
    for (auto& [word, info] : tableWords_)
        table.emplace_back(word, info);
    if (ownWords_ && ownWords_->matchesAlongWords()) {
        std::unordered_map<std::string_view, std::size_t> at;
        for (std::size_t i = 0; i < table.size(); ++i)
            at.emplace(table[i].first, i);
        for (const std::string& run : ownWords_->firstRunWords()) {
            auto [it, added] = at.emplace(run, table.size());
            if (added) table.emplace_back(run, absent_);
            table[it->second].second.ownFirst = true;
        }
    }
    wordTable_.build(table);
}

namespace {

// Whether the text has at least two characters (extended grapheme clusters).
bool twoCharactersOrMore(std::u16string_view text) {
    if (text.size() < 2) return false;
    char16_t a = text[0], b = text[1];
    if (a < 0x80 && b < 0x80 && !(a == u'\r' && b == u'\n')) return true;
    return characterEnds(text, 2).size() == 2;
}

} // namespace

WordMatches Glossary::find(std::u16string_view text) {
    // One list, filled in place and returned by every path, so that it is
    // built where the caller keeps it.
    WordMatches found;
    if (!twoCharactersOrMore(text)) return found;
    Scratch& s = scratch_;
    const OwnWords* own = ownWords_ ? &*ownWords_ : nullptr;
    const int count = readWords(text, own);
    chooseSenses(text, count, found);
    if (!own) return found;

    // The learner's own words win where they overlap a glossary word. The
    // reader has found them with their entries, unless the full matcher
    // must run; its matches are looked up by their lowercased text.
    if (s.ownNeedsFullMatcher) [[unlikely]]
        ownEntriesOf(text, own->matches(text));
    if (s.ownFound.empty()) return found;

    // Both lists are in text order and free of overlaps among themselves.
    // First the glossary words under own words are dropped in place: after
    // the own words that end before a glossary word are passed, the next
    // own word overlaps it exactly when it starts before the glossary word
    // ends (later own words start later still). Then the two lists are
    // merged from the back, into the room after the kept words. A glossary
    // word that starts where an own word starts overlaps it, so no two kept
    // words share a location.
    const WordMatch* const ownWords = s.ownFound.data();
    const std::size_t ownCount = s.ownFound.size();
    found.reserve(found.size() + ownCount);
    WordMatch* const matches = found.data();
    const std::size_t glossaryCount = found.size();
    std::size_t kept = 0;
    for (std::size_t i = 0, k = 0; i < glossaryCount; ++i) {
        const WordMatch match = matches[i];
        while (k < ownCount && ownWords[k].range.end() <= match.range.location)
            ++k;
        matches[kept] = match;
        kept += !(k < ownCount && ownWords[k].range.location < match.range.end());
    }
    std::size_t g = kept, o = ownCount, w = kept + ownCount;
    found.setEnd(matches + w);
    while (o > 0) {
        if (g > 0 && matches[g - 1].range.location > ownWords[o - 1].range.location) {
            matches[--w] = matches[--g];
        } else {
            matches[--w] = ownWords[--o];
        }
    }
    return found;
}

void Glossary::ownEntriesOf(std::u16string_view text, const std::vector<TextRange>& matches) {
    Scratch& s = scratch_;
    s.ownFound.clear();
    std::string& key = s.ownKey;
    for (const TextRange& range : matches) {
        auto matched = text.substr(std::size_t(range.location), std::size_t(range.length));
        key.resize(matched.size());
        bool ascii = true;
        for (std::size_t i = 0; i < matched.size(); ++i) {
            const char16_t c = matched[i];
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            key[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
        }
        if (!ascii) key = toUtf8(lowercased(matched));
        auto it = byWord_.find(key);
        if (it != byWord_.end()) s.ownFound.push_back({range, it->second});
    }
}

std::unordered_set<int> Glossary::unreadable(std::u16string_view text,
                                             const WordMatches& found) const {
    static const Senses::WordSet pronouns = {"I", "you", "he", "she", "we", "they", "you all"};
    std::unordered_set<int> result;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const WordMatch& f = found[i];
        if (!f.entry || !pronouns.count(f.entry->en) || !eligible(*f.entry)) continue;
        const int e = f.range.end();
        auto next = Words::nextWord(text, e);
        if (!next) continue;
        if (Words::hasClauseBreak(text, e, next->location)) continue;
        std::string w;
        for (char16_t c : text.substr(std::size_t(next->location), std::size_t(next->length))) {
            if (c == u'\u2019') c = u'\'';
            if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
            w += char(c);
        }
        if (!Senses::helpers().count(w) && w != "have") continue;
        // A shown word right there reads on its own.
        bool shownThere = false;
        for (const WordMatch& g : found) {
            shownThere =
                shownThere || (g.range.location == next->location && g.entry && eligible(*g.entry));
        }
        if (!shownThere) result.insert(f.range.location);
    }
    return result;
}

const Entry* Glossary::byKey(std::string_view en) const {
    auto it = byKey_.find(en);
    return it == byKey_.end() ? nullptr : it->second;
}

const Entry* Glossary::builtIn(std::string_view lowercasedWord) const {
    const WordInfo* found = info(lowercasedWord);
    return found ? found->entry : nullptr;
}

const Glossary::WordInfo* Glossary::info(std::string_view lowercasedWord) const {
    return wordTable_.find(lowercasedWord);
}

const Entry* Glossary::ownWord(std::string_view lowercasedKey) const {
    auto it = byWord_.find(lowercasedKey);
    return it == byWord_.end() ? nullptr : it->second;
}

} // namespace tesk
