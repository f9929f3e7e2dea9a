// The sense pass: cuts a text into English words, groups them into the
// glossary's phrases, gives every unit its neighbourhood, lets the sense
// rules (or the page's answers) choose what to show, and queues a question
// for the page about ambiguous words.

#include "language/Glossary.h"
#include "language/Words.h"

#include <algorithm>
#include <array>

namespace tesk {

namespace {

constexpr char16_t curlyApostrophe = u'\u2019';

bool isAsciiLetter(char16_t c) {
    return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
}

// Classes of ASCII characters for reading words.
constexpr std::uint8_t alnum = 1, upper = 2, clauseBreak = 4;
constexpr auto asciiClass = [] {
    std::array<std::uint8_t, 128> table{};
    for (int c = 0; c < 128; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) table[std::size_t(c)] = alnum;
        if (c >= 'A' && c <= 'Z') table[std::size_t(c)] = alnum | upper;
    }
    for (char c : std::string_view(".!?,;:()[]\"|\n"))
        table[std::size_t(c)] |= clauseBreak;
    return table;
}();

} // namespace

std::vector<WordMatch> Glossary::senses(std::u16string_view text) {
    Scratch& s = scratch_;

    // Step 1: words, their tokens (lowercase, straight apostrophes; a word
    // is ASCII apart from the curly apostrophe), and the clause breaks
    // between neighbours.
    const int length = int(text.size());
    // At most one word in two characters: words are separated.
    if (s.words.size() < text.size() / 2 + 1) s.words.resize(text.size() / 2 + 1);
    int count = 0;
    {
        // One pass over the text: the same words as Words::all, with their
        // tokens (hashed as they are read) and the clause breaks in the gaps
        // between them. A token is never longer than its word, so the token
        // buffer is sized once.
        using Table = WordTable<WordInfo>;
        s.tokenChars.resize(text.size());
        char* const tokens = s.tokenChars.data();
        std::size_t used = 0;
        bool gapBreak = false;
        for (int k = 0; k < length;) {
            char16_t c = text[std::size_t(k)];
            std::uint8_t cls = c < 0x80 ? asciiClass[c] : 0;
            if (!(cls & alnum)) {
                gapBreak =
                    gapBreak || (cls & clauseBreak) || (c >= 0x80 && Words::isClauseBreak(c));
                ++k;
                continue;
            }
            const int start = k;
            const std::size_t begin = used;
            std::uint64_t h = Table::seed;
            do {
                char lower = char(c | ((cls & upper) ? 0x20 : 0));
                tokens[used++] = lower;
                h = Table::step(h, static_cast<unsigned char>(lower));
                if (++k == length) break;
                c = text[std::size_t(k)];
                cls = c < 0x80 ? asciiClass[c] : 0;
            } while (cls & alnum);
            WordSlot& slot = s.words[std::size_t(count++)];
            slot.cut = std::uint32_t(used - begin);
            slot.base = nullptr;
            if (k + 1 < length && (c == u'\'' || c == curlyApostrophe) &&
                isAsciiLetter(text[std::size_t(k + 1)])) {
                slot.base = info(std::string_view(tokens + begin, slot.cut), Table::finish(h));
                tokens[used++] = '\'';
                h = Table::step(h, '\'');
                for (++k; k < length && isAsciiLetter(c = text[std::size_t(k)]); ++k) {
                    char lower = char(c | 0x20);
                    tokens[used++] = lower;
                    h = Table::step(h, static_cast<unsigned char>(lower));
                }
            }
            slot.whole = info(std::string_view(tokens + begin, used - begin), Table::finish(h));
            if (slot.cut == used - begin) slot.base = slot.whole;
            slot.range = {start, k - start};
            slot.tokenEnd = std::uint32_t(used);
            slot.phraseAt = 0;
            slot.breakBefore = gapBreak;
            slot.used = false;
            gapBreak = false;
        }
    }
    if (count == 0) return {};
    auto word = [&](int i) -> WordSlot& { return s.words[std::size_t(i)]; };
    auto token = [&](int i) {
        std::uint32_t begin = i == 0 ? 0 : word(i - 1).tokenEnd;
        return std::string_view(s.tokenChars).substr(begin, word(i).tokenEnd - begin);
    };

    // Step 2: phrases, in phrase order (most words first, then glossary
    // order), each at its possible starts from left to right. Only phrases
    // whose first word occurs are tried.
    s.candidates.clear();
    // A phrase can only match where all its words follow one another within
    // one clause; that does not change as phrases claim words, so it is
    // checked once here and only the "used" test is left for the ordered
    // pass below.
    for (int i = 0; i < count; ++i) {
        const WordInfo* wi = word(i).whole;
        if (!wi) continue;
        for (std::uint32_t p : wi->phrases) {
            const Phrase& phrase = phrases_[p];
            const int n = int(phrase.words.size());
            if (i > count - n) continue;
            bool match = true;
            for (int j = 1; match && j < n; ++j) {
                match = !word(i + j).breakBefore && token(i + j) == phrase.words[std::size_t(j)];
            }
            if (match) s.candidates.emplace_back(p, i);
        }
    }
    if (!s.candidates.empty()) {
        std::sort(s.candidates.begin(), s.candidates.end());
        for (auto [index, i] : s.candidates) {
            const int n = int(phrases_[index].words.size());
            bool free = true;
            for (int j = 0; free && j < n; ++j)
                free = !word(i + j).used;
            if (!free) continue;
            word(i).phraseAt = index + 1;
            for (int j = 0; j < n; ++j)
                word(i + j).used = true;
        }
    }

    auto phraseLength = [&](int i) {
        std::uint32_t p = word(i).phraseAt;
        return p == 0 ? 0 : int(phrases_[p - 1].words.size());
    };
    auto wordAt = [&](int i) {
        std::string joined(token(i));
        for (int j = 1, n = phraseLength(i); j < n; ++j) {
            joined += ' ';
            joined += token(i + j);
        }
        return joined;
    };
    auto nextOf = [&](int i) { return i + std::max(phraseLength(i), 1); };

    // Step 3: the page's answers for this text.
    const Answers* answersForText = nullptr;
    if (smart && !answers.empty()) {
        auto it = answers.find(std::u16string(text));
        if (it != answers.end()) answersForText = &it->second;
    }

    // Step 4: units.
    std::vector<WordMatch> result;
    result.reserve(std::size_t(count));
    struct Ambiguous {
        int location, length;
    };
    std::vector<Ambiguous> ambiguousUnits;
    for (int i = 0; i < count;) {
        const int n = phraseLength(i);
        const int after = n > 0 ? i + n : i + 1;

        // The unit's own entry, its range, and whether its word has a rule.
        const TextRange& w = word(i).range;
        EntryRef own = nullptr;
        TextRange range;
        std::string unitWord;
        bool possessive = false;
        bool ruled = false;
        if (n > 0) {
            own = phrases_[word(i).phraseAt - 1].entry;
            range = {w.location, word(i + n - 1).range.end() - w.location};
            unitWord = wordAt(i);
            ruled = Senses::hasRule(unitWord);
        } else {
            std::string_view tok = token(i);
            const std::size_t cut = word(i).cut;
            const WordInfo* wi = word(i).base;
            if (!wi || !wi->entry || (cut == 1 && text[std::size_t(w.location)] == u'i')) {
                i = after; // not in the glossary, or a lowercase "i"
                continue;
            }
            own = wi->entry;
            if (cut < tok.size()) {
                // Only a possessive of a noun stays: "friend's" shows "friend".
                if (tok.substr(cut) != "'s" || !Senses::nouns().count(own->en)) {
                    i = after;
                    continue;
                }
                possessive = true;
            }
            range = {w.location, int(cut)};
            ruled = wi->ruled;
            if (ruled) unitWord = tok.substr(0, cut);
        }

        // The rules' choice; words without a rule keep their entry whatever
        // their neighbours, so their neighbourhood is not built.
        EntryRef chosen = own;
        if (ruled) {
            Senses::Context context;
            context.word = std::move(unitWord);
            if (i > 0 && !word(i).breakBefore) {
                context.prev = token(i - 1);
                if (i > 1 && !word(i - 1).breakBefore) context.prev2 = token(i - 2);
            }
            std::optional<std::string> next, next2;
            if (after < count && !word(after).breakBefore) {
                next = wordAt(after);
                const int afterNext = nextOf(after);
                if (afterNext < count && !word(afterNext).breakBefore) next2 = wordAt(afterNext);
            }
            if (possessive) {
                context.next = "'s";
                context.next2 = std::move(next);
            } else {
                context.next = std::move(next);
                context.next2 = std::move(next2);
            }
            context.alone = n > 0 ? n == count : count == 1;
            Senses::Pick pick = Senses::pick(context, lexicon_);
            switch (pick.kind) {
            case Senses::Pick::Kind::keep:
                break;
            case Senses::Pick::Kind::skip:
                chosen = nullptr;
                break;
            case Senses::Pick::Kind::use: {
                auto it = byKey_.find(pick.key);
                chosen = it == byKey_.end() ? nullptr : it->second;
                break;
            }
            }
        }

        // The page's answer replaces the choice for ambiguous entries.
        if (own->isAmbiguous()) {
            const std::size_t k = ambiguousUnits.size();
            if (answersForText && answersForText->size() > k) {
                const auto& answer = (*answersForText)[k];
                chosen = nullptr;
                if (answer) {
                    if (auto it = byKey_.find(*answer); it != byKey_.end()) chosen = it->second;
                }
            }
            ambiguousUnits.push_back({range.location, range.length});
        }

        if (chosen) result.push_back({range, chosen});
        i = after;
    }

    // Step 5: a question for the page.
    if (smart && mayAsk && !answersForText && !ambiguousUnits.empty() &&
        text.size() <= std::size_t(maxQuestionLength)) {
        std::u16string key(text);
        if (asked.insert(key).second && pending.size() < maxPending) {
            SenseQuestion question{std::move(key), {}};
            for (auto& a : ambiguousUnits)
                question.words.push_back({a.location, a.location + a.length});
            pending.push_back(std::move(question));
        }
    }
    return result;
}

} // namespace tesk
