/*
 * Scans UTF-16 text by hand for words, clause breaks and phrase keys, keeping no state between
 * calls. Ranges count UTF-16 units; `all` repeats `nextWord` from each word's end, and `split`
 * converts UTF-8 to UTF-16 around it. The scanners never read the pattern strings, so a change to
 * either must be made in both.
 */
#include "language/Words.h"

#include <array>

namespace tesk::Words {

const std::u16string wordPattern = u"[A-Za-z0-9]+(?:['’][A-Za-z]+)?";
const std::u16string clauseBreakPattern = u"[.!?,;:()\\[\\]\"“”…|•\n]";
const std::u16string phraseKeyPattern = u"^[A-Za-z]+(?:[ '’-][A-Za-z]+)+$";

namespace {

constexpr char16_t curlyApostrophe = u'\u2019';

bool isLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAlnum(char16_t c) {
    return isLetter(c) || (c >= u'0' && c <= u'9');
}
bool isApostrophe(char16_t c) {
    return c == u'\'' || c == curlyApostrophe;
}

bool isLineTerminator(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\u000B' || c == u'\u000C' || c == u'\u0085' ||
           c == u'\u2028' || c == u'\u2029';
}

} // namespace

// A `from` inside a word yields the rest of that word, so callers resume at a word's end.
std::optional<TextRange> nextWord(std::u16string_view text, int from) {
    const int n = int(text.size());
    int i = std::max(from, 0);
    while (i < n && !isAlnum(text[std::size_t(i)]))
        ++i;
    if (i >= n) return std::nullopt;
    int j = i;
    while (j < n && isAlnum(text[std::size_t(j)]))
        ++j;
    // An apostrophe joins only when a letter follows, and only once: "don't" gives {0, 5}, while
    // "rock'n'roll" gives "rock'n" and "roll".
    if (j + 1 < n && isApostrophe(text[std::size_t(j)]) && isLetter(text[std::size_t(j + 1)])) {
        int k = j + 1;
        while (k < n && isLetter(text[std::size_t(k)]))
            ++k;
        j = k;
    }
    return TextRange{i, j - i};
}

std::vector<TextRange> all(std::u16string_view text) {
    std::vector<TextRange> words;
    int from = 0;
    while (auto w = nextWord(text, from)) {
        words.push_back(*w);
        // A word has at least one character, so `from` always advances and the loop ends.
        from = w->end();
    }
    return words;
}

bool hasClauseBreak(std::u16string_view text, int from, int to) {
    // Clamped to the text; an empty or reversed range holds no break.
    from = std::max(from, 0);
    to = std::min(to, int(text.size()));
    for (int i = from; i < to; ++i) {
        if (isClauseBreak(text[std::size_t(i)])) return true;
    }
    return false;
}

bool isPhraseKey(std::string_view key) {
    std::u16string text = toUtf16(key);
    // "$" also matches before one line terminator at the very end.
    std::size_t n = text.size();
    // CR LF counts as one terminator, so it is tested first.
    if (n >= 2 && text[n - 2] == u'\r' && text[n - 1] == u'\n') {
        n -= 2;
    } else if (n >= 1 && isLineTerminator(text[n - 1])) {
        n -= 1;
    }
    std::size_t i = 0;
    auto letters = [&] {
        std::size_t start = i;
        while (i < n && isLetter(text[i]))
            ++i;
        return i > start;
    };
    if (!letters()) return false;
    int joins = 0;
    while (i < n) {
        char16_t c = text[i];
        if (!(c == u' ' || c == u'-' || isApostrophe(c))) return false;
        ++i;
        // Each joiner needs letters after it: "ice--cream" and "ice-" both fail.
        if (!letters()) return false;
        ++joins;
    }
    return joins >= 1;
}

// Case, order and duplicates are kept; "ice-cream" gives "ice" and "cream".
std::vector<std::string> split(std::string_view utf8) {
    std::u16string text = toUtf16(utf8);
    std::vector<std::string> out;
    for (auto& w : all(text))
        out.push_back(toUtf8(
            std::u16string_view(text).substr(std::size_t(w.location), std::size_t(w.length))));
    return out;
}

} // namespace tesk::Words
