#pragma once
// ICU's own regular-expression engine, as the reference the hand-written
// scanners are checked against.

#include "language/Text.h"

#include <unicode/regex.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tesk::test {

inline std::vector<TextRange> icuMatches(const std::u16string& pattern, std::u16string_view text,
                                         uint32_t flags = 0) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError pe;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
        icu::UnicodeString(false, pattern.data(), int32_t(pattern.size())), flags, pe, status));
    std::vector<TextRange> out;
    if (U_FAILURE(status)) return out;
    icu::UnicodeString input(false, text.data(), int32_t(text.size()));
    std::unique_ptr<icu::RegexMatcher> m(p->matcher(input, status));
    while (m->find(status) && U_SUCCESS(status)) {
        int32_t s = m->start(status), e = m->end(status);
        out.push_back({s, e - s});
    }
    return out;
}

// Random texts over an alphabet that exercises the edges: ASCII letters and
// digits, both apostrophes, punctuation, accented and Chinese letters,
// combining marks, format characters, emoji and lone surrogates.
inline std::u16string randomText(std::mt19937& rng, int maxLength) {
    static const std::u16string pieces[] = {
        u"a",         u"b",          u"c",      u"k",      u"s",      u"I",      u"Z",
        u"0",         u"7",          u"_",      u"'",      u"\u2019", u" ",      u"  ",
        u"-",         u".",          u",",      u"!",      u"?",      u":",      u";",
        u"(",         u")",          u"[",      u"]",      u"\"",     u"\u201C", u"\u201D",
        u"\u2026",    u"|",          u"\u2022", u"\n",     u"\r",     u"\t",     u"é",
        u"É",         u"中",         u"文",     u"\u0301", u"\u200D", u"\u200B", u"\u00AD",
        u"😀",         u"\U0001D400", u"\xD800", u"\xDC00", u"+",      u"#",      u"\u212A",
        u"\u017F",    u"\uFB00",     u"ß",      u"\u0130", u"١",      u"ab",     u"don't",
        u"it\u2019s", u"ice",        u"cream"};
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::u16string out;
    for (int n = length(rng); n > 0; --n)
        out += pieces[pick(rng)];
    return out;
}

} // namespace tesk::test
