// The sense pass: cuts a text into English words, groups them into the
// glossary's phrases, gives every unit its neighbourhood, lets the sense
// rules (or the page's answers) choose what to show, and queues a question
// for the page about ambiguous words.

#include "language/Glossary.h"
#include "language/Words.h"

#include <algorithm>

namespace tesk {

namespace {

constexpr char16_t curlyApostrophe = u'\u2019';

struct PhraseStart {
    EntryRef entry;
    int n = 0;
};

std::string token(std::u16string_view word) {
    std::string out;
    out.reserve(word.size());
    for (char16_t c : word) {
        if (c == curlyApostrophe) c = u'\'';
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        out += char(c); // a word is ASCII apart from the curly apostrophe
    }
    return out;
}

} // namespace

std::vector<WordMatch> Glossary::senses(std::u16string_view text) {
    std::vector<WordMatch> result;

    // Step 1: words and tokens.
    const std::vector<TextRange> words = Words::all(text);
    const int count = int(words.size());
    if (count == 0) return result;
    std::vector<std::string> tokens;
    tokens.reserve(words.size());
    for (auto& w : words)
        tokens.push_back(token(text.substr(std::size_t(w.location), std::size_t(w.length))));

    auto breakBetween = [&](int a, int b) {
        // A clause break between the end of word a and the start of word b.
        return Words::hasClauseBreak(text, words[std::size_t(a)].end(),
                                     words[std::size_t(b)].location);
    };

    // Step 2: phrases, longest first, only those whose first word occurs.
    std::vector<PhraseStart> starts(words.size());
    std::vector<char> used(words.size(), 0);
    if (!phrasesByFirst_.empty()) {
        std::vector<std::size_t> candidates;
        std::unordered_map<std::string_view, std::vector<int>> positions;
        for (int i = 0; i < count; ++i) {
            auto it = phrasesByFirst_.find(tokens[std::size_t(i)]);
            if (it == phrasesByFirst_.end()) continue;
            auto& at = positions[it->first];
            if (at.empty())
                candidates.insert(candidates.end(), it->second.begin(), it->second.end());
            at.push_back(i);
        }
        std::sort(candidates.begin(), candidates.end());
        for (std::size_t index : candidates) {
            const Phrase& phrase = phrases_[index];
            const int n = int(phrase.words.size());
            if (n > count) continue;
            for (int i : positions[phrase.words[0]]) {
                if (i > count - n) break;
                bool match = !used[std::size_t(i)];
                for (int j = 1; match && j < n; ++j) {
                    match = !used[std::size_t(i + j)] &&
                            tokens[std::size_t(i + j)] == phrase.words[std::size_t(j)] &&
                            !breakBetween(i + j - 1, i + j);
                }
                if (!match) continue;
                starts[std::size_t(i)] = {phrase.entry, n};
                for (int j = 0; j < n; ++j)
                    used[std::size_t(i + j)] = 1;
            }
        }
    }

    auto wordAt = [&](int i) {
        const PhraseStart& s = starts[std::size_t(i)];
        if (s.n == 0) return tokens[std::size_t(i)];
        std::string joined = tokens[std::size_t(i)];
        for (int j = 1; j < s.n; ++j) {
            joined += ' ';
            joined += tokens[std::size_t(i + j)];
        }
        return joined;
    };
    auto nextOf = [&](int i) { return i + std::max(starts[std::size_t(i)].n, 1); };

    // Step 3: the page's answers for this text.
    const Answers* answersForText = nullptr;
    if (smart) {
        auto it = answers.find(std::u16string(text));
        if (it != answers.end()) answersForText = &it->second;
    }

    // Step 4: units.
    struct Ambiguous {
        int location, length, index;
    };
    std::vector<Ambiguous> ambiguousUnits;
    int i = 0;
    while (i < count) {
        const PhraseStart& start = starts[std::size_t(i)];
        const int after = start.n > 0 ? i + start.n : i + 1;

        Senses::Context context;
        if (i > 0 && !breakBetween(i - 1, i)) {
            context.prev = tokens[std::size_t(i - 1)];
            if (i > 1 && !breakBetween(i - 2, i - 1)) context.prev2 = tokens[std::size_t(i - 2)];
        }
        std::optional<std::string> next, next2;
        if (after < count && !breakBetween(after - 1, after)) {
            next = wordAt(after);
            int afterNext = nextOf(after);
            if (afterNext < count && !breakBetween(afterNext - 1, afterNext))
                next2 = wordAt(afterNext);
        }

        EntryRef own;
        TextRange range;
        if (start.n > 0) {
            context.word = wordAt(i);
            context.next = std::move(next);
            context.next2 = std::move(next2);
            context.alone = start.n == count;
            own = start.entry;
            range = {words[std::size_t(i)].location,
                     words[std::size_t(i + start.n - 1)].end() - words[std::size_t(i)].location};
        } else {
            const TextRange& w = words[std::size_t(i)];
            std::u16string_view written =
                text.substr(std::size_t(w.location), std::size_t(w.length));
            std::size_t cut = 0;
            while (cut < written.size() && written[cut] != u'\'' && written[cut] != curlyApostrophe)
                ++cut;
            std::u16string_view base = written.substr(0, cut);
            std::string lowerBase = token(base);
            std::string rest = token(written.substr(cut));
            bool leftOut = base == u"i";
            if (!leftOut) {
                auto found = builtIn_.find(lowerBase);
                if (found == builtIn_.end()) {
                    leftOut = true;
                } else {
                    own = found->second;
                }
            }
            if (!leftOut) {
                context.word = lowerBase;
                context.alone = count == 1;
                if (rest.empty()) {
                    context.next = std::move(next);
                    context.next2 = std::move(next2);
                } else if (rest == "'s" && Senses::nouns().count(own->en)) {
                    context.next = "'s";
                    context.next2 = std::move(next);
                } else {
                    leftOut = true;
                }
            }
            if (leftOut) {
                i = after;
                continue;
            }
            range = {w.location, int(base.size())};
        }

        // The rules' choice.
        EntryRef chosen;
        Senses::Pick pick = Senses::pick(context, lexicon_);
        switch (pick.kind) {
        case Senses::Pick::Kind::keep:
            chosen = own;
            break;
        case Senses::Pick::Kind::skip:
            break;
        case Senses::Pick::Kind::use:
            if (auto it = byKey_.find(pick.key); it != byKey_.end()) chosen = it->second;
            break;
        }

        // The page's answer replaces the choice for ambiguous entries.
        if (own->isAmbiguous()) {
            std::size_t k = ambiguousUnits.size();
            if (answersForText && answersForText->size() > k) {
                const auto& answer = (*answersForText)[k];
                chosen = nullptr;
                if (answer) {
                    if (auto it = byKey_.find(*answer); it != byKey_.end()) chosen = it->second;
                }
            }
            ambiguousUnits.push_back({range.location, range.length, i});
        }

        if (chosen) result.push_back({range, std::move(chosen)});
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
