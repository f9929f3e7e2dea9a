// The sense pass: cuts a text into English words, groups them into the
// glossary's phrases, gives every unit its neighbourhood, lets the sense
// rules (or the page's answers) choose what to show, and queues a question
// for the page about ambiguous words.

#include "language/GlossaryReader.h"
#include "language/OwnWords.h"
#include "language/UnitMasks.h"
#include "language/WordHash.h"
#include "language/Words.h"

#include <algorithm>
#include <bit>

namespace tesk {

namespace {

constexpr char16_t curlyApostrophe = u'\u2019';

// What follows a possessive's noun in its neighbourhood.
const Senses::Word possessiveEnding("'s");

bool isAsciiLetter(char16_t c) {
    return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
}

// What the characters of text[from, to) that are neither ASCII letters,
// digits nor spaces say: whether one breaks the clause, and (looked for
// only when asked) whether one folds to ASCII. Kept out of the word loop,
// which only comes here for a gap holding something other than spaces.
struct GapFacts {
    bool breaks = false;
    bool foldsToAscii = false;
};

[[gnu::noinline]] GapFacts gapFacts(std::u16string_view text, const std::uint64_t* otherBits,
                                    std::size_t from, std::size_t to, bool lookForFolding) {
    GapFacts facts;
    for (std::size_t p = unitmasks::nextSet(otherBits, from, to); p < to;
         p = unitmasks::nextSet(otherBits, p + 1, to)) {
        const char16_t c = text[p];
        facts.breaks = facts.breaks || Words::isClauseBreak(c);
        if (c >= 0x80 && lookForFolding && !facts.foldsToAscii)
            facts.foldsToAscii = OwnWords::foldsToAscii(text, int(p));
    }
    return facts;
}

// Whether text[from, to) holds nothing but spaces, when a single mask test
// can tell: the gap lies within one block. A gap across blocks is sent to
// gapFacts.
inline bool onlySpaces(const std::uint64_t* otherBits, std::size_t from, std::size_t to) {
    if (from >= to) return true;
    if ((from >> 6) != ((to - 1) >> 6)) return false;
    const std::uint64_t inGap = (~0ULL << (from & 63)) & (~0ULL >> (63 - ((to - 1) & 63)));
    return (otherBits[from >> 6] & inGap) == 0;
}

// Whether some of the `size` bytes from p (followed by at least eight
// readable bytes) of the reader's lowered copy may stand for a unit outside
// ASCII: a byte of 0x80 or more, or 0. Past eight bytes the answer is yes.
inline bool mayHoldNonAscii(const char* p, std::size_t size) {
    if (size > 8) return true;
    const std::uint64_t keep = wordhash::shortLengths[size].keep;
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // The bytes past `size` become 1s, which are neither.
    const std::uint64_t bytes = (wordhash::load8(p) & keep) | (ones & ~keep);
    const std::uint64_t zeros = (bytes - ones) & ~bytes & highs;
    return ((bytes & highs) | zeros) != 0;
}

} // namespace

void Glossary::Reader::Scratch::makeRoom(std::size_t n) {
    // At most one word in two characters: words are separated. The lowered
    // copy is written a block at a time and read eight bytes at a time past
    // any word's end.
    const std::size_t blocks = unitmasks::blocks(n);
    const std::size_t maxWords = n / 2 + 2;
    words.resize(maxWords + 4); // and two slots before, two after
    for (WordSlot* before : {&words[0], &words[1]})
        before->breakBefore = true;
    runEdges.resize(2 * maxWords + unitmasks::runsPastEnd);
    phraseWords.resize(maxWords);
    lowered.resize(blocks * 64 + 8);
    alnumBits.resize(blocks);
    otherBits.resize(blocks);
    room = n;
}

int Glossary::Reader::ownWordAt(std::u16string_view text, const OwnWords& own, int p) {
    const OwnWords::KeyMatch match = own.matchAt(text, p);
    if (match.end <= 0) return 0;
    scratch_.ownFound.push_back({{p, match.end - p}, glossary_.ownKeyEntries_[match.key]});
    return match.end;
}

int Glossary::Reader::readWords(std::u16string_view text, const OwnWords* own) {
    Scratch& s = scratch_;
    const std::size_t n = text.size();
    if (n > s.room) [[unlikely]]
        s.makeRoom(n);
    char* const low = s.lowered.data();
    const std::uint64_t* const otherBits = s.otherBits.data();
    // The masks, the lowered copy, and the runs of ASCII letters and
    // digits: a start and an end in turn, so that each run is two numbers
    // side by side.
    std::uint32_t* const edges = s.runEdges.data();
    const std::uint32_t* const edgesEnd =
        unitmasks::classify(text, s.alnumBits.data(), s.otherBits.data(), low, edges);

    // Own words are matched along the way when they can be; otherwise (and
    // for a text with a character that folds to ASCII) the full matcher
    // runs afterwards. Only a word marked as some key's first run is
    // handed to the matcher.
    s.ownFound.clear();
    bool needsFullMatcher = own && !own->matchesAlongWords();
    const OwnWords* along = own && !needsFullMatcher ? own : nullptr;
    int ownFrom = 0; // the next own-word match starts here or later

    // The same words as Words::all, with their tokens (lowercased at the
    // word's own offsets: apostrophes straightened) and the clause breaks in
    // the gaps between them. A word with an apostrophe takes the letters
    // after it, which may be all or part of the next run.
    WordSlot* const words = s.firstWord();
    WordSlot* slot = words;
    const WordSlot** phraseWord = s.phraseWords.data();
    std::size_t k = 0;
    const WordTable<WordInfo>::View table = wordTable_.view();
    const WordInfo* const absent = &absent_;
    // The bits of the second words of the phrases that begin with the
    // previous word: the word read next makes that word a phrase start to
    // try or not, without a branch.
    std::uint64_t phraseSeconds = 0;
    // The lowered byte of the unit after the previous word: the next gap
    // is a single space when it is a space and the next run starts one
    // unit on.
    unsigned char gapByte = 0;
    for (const std::uint32_t* run = edges; run != edgesEnd; run += 2) {
        std::size_t start = run[0];
        const std::size_t end = run[1];
        if (start < k) [[unlikely]] {
            if (end <= k) continue;
            start = k;
        }
        slot->phraseAt = 0;
        slot->phraseLength = 0;
        slot->breakBefore = false;
        slot->used = false;
        // Most gaps are a single space; the byte of a unit is a space only
        // for the space itself.
        if ((start != k + 1 || gapByte != ' ') && !onlySpaces(otherBits, k, start)) [[unlikely]] {
            const GapFacts gap = gapFacts(text, otherBits, k, start, along != nullptr);
            slot->breakBefore = gap.breaks;
            if (gap.foldsToAscii) {
                needsFullMatcher = true;
                along = nullptr;
            }
        }
        const std::uint32_t cut = std::uint32_t(end - start);
        const auto base = wordhash::ofPadded(low + start, cut);
        const WordInfo* const baseInfo = table.find(low + start, cut, base.hash, base.head, absent);
        // An own word begins at a run's start (inside a run there is no
        // word boundary) and only where the run is its first run.
        if (baseInfo->ownFirst && along && int(start) >= ownFrom && start == run[0]) [[unlikely]] {
            if (const int ownEnd = ownWordAt(text, *along, int(start)); ownEnd > 0)
                ownFrom = ownEnd;
        }
        slot->range = {int(start), int(cut)};
        slot->base = baseInfo;
        k = end;
        const WordInfo* whole = baseInfo;
        std::uint64_t hash = base.hash;
        // The byte after the run, most often a space, is an apostrophe's
        // (0x27, or 0xFF for the curly one among others) before the unit
        // itself is looked at.
        gapByte = static_cast<unsigned char>(low[end]);
        if (gapByte != ' ' && (gapByte == '\'' || gapByte == 0xFF) && end + 1 < n &&
            (text[end] == u'\'' || text[end] == curlyApostrophe) && isAsciiLetter(text[end + 1]))
            [[unlikely]] {
            low[k++] = '\'';
            // The letters after the apostrophe begin the next run, where an
            // own word may begin too: when that run is marked as some key's
            // first run.
            if (along && int(k) >= ownFrom) {
                const std::size_t nextSize = run[3] - k;
                const auto next = wordhash::ofPadded(low + k, nextSize);
                if (table.find(low + k, nextSize, next.hash, next.head, absent)->ownFirst) {
                    if (const int ownEnd = ownWordAt(text, *along, int(k)); ownEnd > 0)
                        ownFrom = ownEnd;
                }
            }
            while (k < n && isAsciiLetter(text[k]))
                ++k;
            gapByte = static_cast<unsigned char>(low[k]);
            const std::size_t size = k - start;
            const auto token = wordhash::ofPadded(low + start, size);
            hash = token.hash;
            whole = table.find(low + start, size, token.hash, token.head, absent);
        }
        slot->token = Senses::Word::inBuffer(low + start, k - start, hash, whole);
        // The previous word, noted by its successor's slot (this one), may
        // begin a phrase whose second word this is.
        *phraseWord = slot;
        phraseWord += (phraseSeconds >> secondWordBit(hash)) & 1;
        phraseSeconds = whole->phraseSeconds;
        ++slot;
    }
    // Characters after the last word: only their folding matters, and only
    // a unit outside ASCII can fold. Such a unit's byte is 0x80 or more, or
    // 0 (as is a NUL's), so up to eight of them are ruled out from their
    // bytes at once.
    if (along && mayHoldNonAscii(low + k, n - k)) {
        for (std::size_t p = unitmasks::nextSet(otherBits, k, n); p < n;
             p = unitmasks::nextSet(otherBits, p + 1, n)) {
            if (text[p] >= 0x80 && OwnWords::foldsToAscii(text, int(p))) {
                needsFullMatcher = true;
                break;
            }
        }
    }
    // The last word has no word after it: only a one-word phrase, or one
    // whose bit the empty hash shares, is tried there.
    *phraseWord = slot;
    phraseWord += (phraseSeconds >> secondWordBit(0)) & 1;
    s.phraseWordCount = int(phraseWord - s.phraseWords.data());
    s.ownNeedsFullMatcher = needsFullMatcher;
    if (needsFullMatcher) s.ownFound.clear();
    // No neighbour lies before the first word or after the last: both are
    // told by a break, so that a neighbourhood needs no test of the ends.
    words[0].breakBefore = true;
    for (WordSlot* after : {slot, slot + 1}) {
        after->breakBefore = true;
        after->phraseAt = 0;
        after->phraseLength = 0;
    }
    return int(slot - words);
}

void Glossary::Reader::senses(std::u16string_view text, WordMatches& found) {
    chooseSenses(text, readWords(text, nullptr), found);
}

void Glossary::Reader::chooseSenses(std::u16string_view text, int count, WordMatches& found) {
    Scratch& s = scratch_;
    if (count == 0) return;
    Glossary& g = glossary_;
    const Phrase* const phrases = g.phrases_.data();
    const char* const low = s.lowered.data();
    // Plain pointers, so that the compiler keeps them in registers across
    // the byte stores of the pass.
    WordSlot* const words = s.firstWord();
    auto word = [words](int i) -> WordSlot& { return words[i]; };
    auto token = [words](int i) { return *words[i].token; };

    // Phrases, in phrase order (most words first, then glossary order), each
    // at its possible starts from left to right. Only phrases whose first
    // word occurs are tried. A phrase can only match where all its words
    // follow one another within one clause; that does not change as phrases
    // claim words, so it is checked once here and only the "used" test is
    // left for the ordered pass below.
    s.candidates.clear();
    for (int pw = 0; pw < s.phraseWordCount; ++pw) {
        const int i = int(s.phraseWords[std::size_t(pw)] - words) - 1;
        const WordInfo* wi = word(i).whole();
        for (std::uint32_t at = wi->phraseBegin; at < wi->phraseEnd; ++at) {
            const std::uint32_t p = phraseStarts_[at];
            const Phrase& phrase = phrases[p];
            const int n = int(phrase.words.size());
            if (i > count - n) continue;
            const std::uint64_t* const hashes = phraseFacts_[p].wordHashes.data();
            bool match = true;
            for (int j = 1; match && j < n; ++j) {
                const WordSlot& next = word(i + j);
                match = next.token.hash() == hashes[j] && !next.breakBefore &&
                        token(i + j) == phrase.words[std::size_t(j)];
            }
            if (match) s.candidates.emplace_back(p, i);
        }
    }
    if (!s.candidates.empty()) {
        // Most texts with a phrase hold one: it needs no ordering.
        if (s.candidates.size() > 1) [[unlikely]]
            std::sort(s.candidates.begin(), s.candidates.end());
        for (auto [index, i] : s.candidates) {
            const int n = int(phrases[index].words.size());
            bool free = true;
            for (int j = 0; free && j < n; ++j)
                free = !word(i + j).used;
            if (!free) continue;
            word(i).phraseAt = index + 1;
            word(i).phraseLength = std::uint32_t(n);
            // The unit loop's test for a plain word then sends the phrase's
            // first word on to the unit's full path.
            word(i).base = &phraseHead_;
            for (int j = 0; j < n; ++j)
                word(i + j).used = true;
        }
    }

    auto phraseLength = [words](int i) { return int(words[i].phraseLength); };
    // A unit's word: the token, or a phrase's tokens joined by spaces,
    // which are the phrase's own words.
    auto unitWord = [&](int i) -> const Senses::Word& {
        if (phraseLength(i) == 0) return words[i].token;
        return phraseFacts_[words[i].phraseAt - 1].unit;
    };
    auto nextOf = [&](int i) { return i + std::max(phraseLength(i), 1); };

    // The page's answers for this text.
    const Answers* answersForText = nullptr;
    if (g.smart && !g.answers.empty()) {
        auto it = g.answers.find(std::u16string(text));
        if (it != g.answers.end()) answersForText = &it->second;
    }

    // Units, at most one choice each, written in place.
    const std::size_t mode = g.smart ? 1 : 0; // which of a word's plain tests holds
    // Each word writes at most one match.
    const bool fits = found.size() + std::size_t(count) <= found.capacity();
    if (!fits && s.longFound.size() < std::size_t(count)) [[unlikely]]
        s.longFound.resize(std::size_t(count));
    WordMatch* const first = fits ? found.end() : s.longFound.data();
    WordMatch* out = first;
    s.ambiguous.clear();
    for (int i = 0; i < count;) {
        // Most words are a glossary word with neither a rule nor several
        // senses, or no glossary word at all. A phrase's first word has the
        // phrase's own info, which is not plain; a word with an apostrophe
        // has another info for its whole token than for its base.
        if (const WordSlot& w = word(i); w.base->plain[mode] && w.whole() == w.base) {
            // A word the glossary lacks has no entry: its match is written
            // and left behind.
            const EntryRef entry = w.base->entry;
            *out = {w.range, entry};
            out += entry != nullptr;
            ++i;
            continue;
        }
        const int n = phraseLength(i);
        const int after = n > 0 ? i + n : i + 1;

        // The unit's own entry, its range, and its word's rule.
        const WordSlot& w = word(i);
        EntryRef own = nullptr;
        TextRange range;
        Senses::Word unit;
        bool possessive = false;
        Senses::Rule rule = nullptr;
        bool ambiguous = false;
        if (n > 0) {
            own = phrases[w.phraseAt - 1].entry;
            range = {w.range.location, word(i + n - 1).end() - w.range.location};
            rule = phraseFacts_[w.phraseAt - 1].rule;
            ambiguous = phraseFacts_[w.phraseAt - 1].ambiguous;
            if (rule) unit = unitWord(i);
        } else {
            const std::size_t cut = std::size_t(w.range.length);
            const WordInfo* wi = w.base;
            if (!wi->entry || (cut == 1 && text[std::size_t(w.range.location)] == u'i')) {
                i = after; // not in the glossary, or a lowercase "i"
                continue;
            }
            own = wi->entry;
            if (w.whole() != wi) { // an apostrophe after the word
                // Only a possessive of a noun stays: "friend's" shows "friend".
                if (token(i).substr(cut) != "'s" || !wi->noun) {
                    i = after;
                    continue;
                }
                possessive = true;
            }
            range = w.range;
            rule = wi->rule;
            ambiguous = wi->ambiguous;
            if (rule) {
                // Without an apostrophe part the word is its token, whose
                // hash the reader kept.
                const std::uint64_t hash =
                    w.whole() == wi ? w.token.hash() : wordhash::of(low + w.range.location, cut);
                unit = Senses::Word::inBuffer(low + w.range.location, cut, hash, wi);
            }
        }

        // The rule's choice; words without a rule keep their entry whatever
        // their neighbours, so their neighbourhood is not built.
        EntryRef chosen = own;
        if (rule) {
            // Each neighbour is copied into the context from where it lies,
            // or from an absent word: the choice of source is made without
            // a branch. The two slots before the first word, the slot after
            // the last and the one after that have a break before them.
            static const Senses::Word none;
            const bool hasPrev = !w.breakBefore;
            const bool hasPrev2 = hasPrev & !word(i - 1).breakBefore;
            const bool hasNext = !word(after).breakBefore;
            const int afterNext = nextOf(after);
            const bool hasNext2 = hasNext & !word(afterNext).breakBefore;
            const Senses::Word* const prev = hasPrev ? &word(i - 1).token : &none;
            const Senses::Word* const prev2 = hasPrev2 ? &word(i - 2).token : &none;
            const Senses::Word* const next = hasNext ? &unitWord(after) : &none;
            const Senses::Word* const next2 = hasNext2 ? &unitWord(afterNext) : &none;
            const Senses::Context context{unit,
                                          *prev,
                                          *prev2,
                                          possessive ? possessiveEnding : *next,
                                          possessive ? *next : *next2,
                                          n > 0 ? n == count : count == 1};
            const Senses::Pick pick = rule(context, lexicon_);
            switch (pick.kind) {
            case Senses::Pick::Kind::keep:
                break;
            case Senses::Pick::Kind::skip:
                chosen = nullptr;
                break;
            case Senses::Pick::Kind::use: {
                auto it = g.byKey_.find(pick.key);
                chosen = it == g.byKey_.end() ? nullptr : it->second;
                break;
            }
            }
        }

        // The page's answer replaces the choice for ambiguous entries.
        if (ambiguous) {
            const std::size_t k = s.ambiguous.size();
            if (answersForText && answersForText->size() > k) {
                const auto& answer = (*answersForText)[k];
                chosen = nullptr;
                if (answer) {
                    if (auto it = g.byKey_.find(*answer); it != g.byKey_.end()) chosen = it->second;
                }
            }
            s.ambiguous.push_back(range);
        }

        if (chosen) *out++ = {range, chosen};
        i = after;
    }

    if (fits) {
        found.setEnd(out);
    } else {
        found.append(first, std::size_t(out - first));
    }

    // A question for the page.
    if (g.smart && g.mayAsk && !answersForText && !s.ambiguous.empty() &&
        text.size() <= std::size_t(maxQuestionLength)) {
        std::u16string key(text);
        if (g.asked.insert(key).second && g.pending.size() < maxPending) {
            SenseQuestion question{std::move(key), {}};
            for (auto& a : s.ambiguous)
                question.words.push_back({a.location, a.end()});
            g.pending.push_back(std::move(question));
        }
    }
}

} // namespace tesk
