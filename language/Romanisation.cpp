/*
 * Cuts a romanised word into syllables with tones and pairs them one to one with the word's
 * characters. Pinyin is first reduced to one plain byte per character, which the syllable grammar
 * then cuts greedily from the left, while Jyutping is simply split at spaces. The pairing comes
 * last and rests on equal counts, so a wrong cut usually shows up as an absent result.
 */
#include "language/Romanisation.h"

#include "language/Text.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

namespace tesk::Romanisation {

namespace {

// The tone-marked vowels, tones 1–4 for each of a e i o u ü, and the plain
// vowel for each ("v" stands for ü).
constexpr std::array<char16_t, 24> marks = {u'ā', u'á', u'ǎ', u'à', u'ē', u'é', u'ě', u'è',
                                            u'ī', u'í', u'ǐ', u'ì', u'ō', u'ó', u'ǒ', u'ò',
                                            u'ū', u'ú', u'ǔ', u'ù', u'ǖ', u'ǘ', u'ǚ', u'ǜ'};
// Parallel to `marks`: index i gives the vowel here and the tone as i % 4 + 1, so ǎ at index 2 is
// "a" with tone 3. Keep the order of both tables in step.
constexpr std::array<char, 24> bases = {'a', 'a', 'a', 'a', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
                                        'o', 'o', 'o', 'o', 'u', 'u', 'u', 'u', 'v', 'v', 'v', 'v'};

// The finals in the order the grammar tries them: the first that matches
// wins.
constexpr std::array<std::string_view, 37> finals = {
    "iang", "iong", "uang", "ueng", "uai", "uan", "van", "iao", "ian", "ang", "eng", "ing", "ong",
    "ai",   "ei",   "ao",   "ou",   "an",  "en",  "in",  "un",  "vn",  "ia",  "ie",  "iu",  "ua",
    "ui",   "uo",   "ue",   "ve",   "er",  "a",   "o",   "e",   "i",   "u",   "v"};

// The one-letter initials, with y and w among them; zh, ch and sh are tested separately in
// syllablePrefix.
constexpr std::string_view initials1 = "bpmfdtnlgkhjqxrzcsyw";

bool isVowel(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'v';
}

// The extended grapheme clusters of a UTF-16 text.
std::vector<icu::UnicodeString> clusters(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> out;
    int32_t start = 0;
    for (int end :
         characterEnds(std::u16string_view(text.getBuffer(), std::size_t(text.length())))) {
        // Each piece is a read-only alias into the buffer of `text`, so `text` must stay alive and
        // unchanged while the clusters are in use.
        out.push_back(text.tempSubStringBetween(start, end));
        start = end;
    }
    return out;
}

} // namespace

std::size_t syllablePrefix(std::string_view plain) {
    // Returns the end of the final that starts at `from`, or 0 for none, which cannot be mistaken
    // for an end because no final is empty. In "zhang", from 2, "ang" gives 5. Initial and final
    // are not checked against each other, so "bong" matches too.
    auto finalAfter = [&](std::size_t from) -> std::size_t {
        std::string_view rest = plain.substr(from);
        for (auto f : finals) {
            if (rest.starts_with(f)) return from + f.size();
        }
        return 0;
    };
    // The initial is optional and tried longest first; without a final
    // after it, the shorter choices are tried.
    if (plain.size() >= 2 && plain[1] == 'h' &&
        (plain[0] == 'z' || plain[0] == 'c' || plain[0] == 's')) {
        if (auto end = finalAfter(2)) return end;
    }
    if (!plain.empty() && initials1.find(plain[0]) != std::string_view::npos) {
        if (auto end = finalAfter(1)) return end;
    }
    return finalAfter(0);
}

std::optional<std::vector<Piece>> pinyin(std::string_view text) {
    icu::UnicodeString lower =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    lower.toLower(icu::Locale::getRoot());

    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this instance. It is needed because a vowel followed by a combining mark equals an
    // entry of `marks` only once composed.
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);

    // `written`, `plain` and `tones` grow together, one element per kept character, so one index
    // serves all three. `breaks` holds indexes into `plain`.
    std::vector<std::string> written;
    std::string plain; // one byte per character; non-letters stay as a marker
    std::vector<int> tones;
    std::vector<std::size_t> breaks;
    for (const auto& cluster : clusters(lower)) {
        icu::UnicodeString c = cluster;
        if (nfc && U_SUCCESS(status)) {
            UErrorCode e = U_ZERO_ERROR;
            icu::UnicodeString composed = nfc->normalize(cluster, e);
            if (U_SUCCESS(e)) c = composed;
        }
        // Spaces and hyphens leave no break behind; only an apostrophe does.
        if (c == u" " || c == u"-") continue;
        if (c == u"'" || c == u"\u2019") {
            breaks.push_back(plain.size());
            continue;
        }
        std::string w;
        // Takes the cluster before composition, so the syllable keeps the input's own form apart
        // from case.
        cluster.toUTF8String(w);
        written.push_back(std::move(w));
        int tone = 0;
        char base = '\0'; // not a letter of the syllable grammar
        if (c.length() == 1) {
            char16_t unit = c.charAt(0);
            for (std::size_t i = 0; i < marks.size(); ++i) {
                if (marks[i] == unit) {
                    base = bases[i];
                    tone = int(i % 4) + 1;
                    break;
                }
            }
            if (!base) {
                if (unit == u'ü') {
                    base = 'v';
                } else if (unit < 0x80) {
                    // A typed "v" passes through here and so already counts as ü.
                    base = char(unit);
                }
            }
        }
        // The marker byte fits no initial or final, so such a character makes the cut fail, yet it
        // keeps the indexes aligned.
        plain += base ? base : '\x01';
        tones.push_back(tone);
    }
    std::vector<Piece> result;
    if (plain.empty()) return result;

    std::size_t s = 0;
    const std::size_t length = plain.size();
    while (true) {
        // The current syllable may reach only to the nearest apostrophe after s, or to the end of
        // the text.
        std::size_t f = length;
        for (std::size_t b : breaks) {
            if (b > s && b < f) f = b;
        }
        std::size_t matched = syllablePrefix(std::string_view(plain).substr(s, f - s));
        // One stretch that does not fit the grammar rejects the whole text.
        if (matched == 0) return std::nullopt;
        std::size_t u = s + matched;
        // The greedy match may have taken a consonant that belongs to the next syllable, so a
        // final g or n before a vowel is given back: "fangan" matches "fang", then becomes "fan"
        // and "gan", and "dani" becomes "da" and "ni". In "fang'an" u equals f, so "fang" stays
        // whole. At most one of the two lines applies, and a vowel always remains, so the loop
        // advances.
        if (u < f && plain[u - 1] == 'g' && u > 1 && plain[u - 2] == 'n' && isVowel(plain[u])) --u;
        if (u < f && plain[u - 1] == 'n' && isVowel(plain[u])) --u;
        std::string syllable;
        int tone = 0;
        for (std::size_t k = s; k < u; ++k) {
            syllable += written[k];
            // The first marked vowel sets the tone; 0 means that none was marked.
            if (tone == 0) tone = tones[k];
        }
        result.emplace_back(std::move(syllable), tone);
        if (u < length) {
            s = u;
        } else {
            break;
        }
    }
    return result;
}

std::vector<Piece> jyutping(std::string_view text) {
    std::vector<Piece> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t space = text.find(' ', start);
        if (space == std::string_view::npos) space = text.size();
        // Repeated, leading or trailing spaces yield no piece, so back() below has a character to
        // read.
        if (space > start) {
            std::string piece(text.substr(start, space - start));
            char last = piece.back();
            // The digit also stays in the piece: "nei5" gives "nei5" with tone 5. Without a final
            // digit the tone is 0.
            int tone = (last >= '0' && last <= '9') ? last - '0' : 0;
            result.emplace_back(std::move(piece), tone);
        }
        start = space + 1;
    }
    return result;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    for (auto& c : clusters(u)) {
        std::string s;
        c.toUTF8String(s);
        out.push_back(std::move(s));
    }
    return out;
}

std::optional<std::vector<Syllable>> syllables(std::string_view chars, std::string_view roman,
                                               const Lang& lang) {
    // Other languages are not cut: the whole word becomes one syllable with tone 0.
    if (lang.rawValue() != "zh" && lang.rawValue() != "yue") {
        if (chars.empty()) return std::nullopt;
        return std::vector<Syllable>{{std::string(chars), std::string(roman), 0}};
    }
    std::vector<Piece> pieces;
    if (lang.rawValue() == "zh") {
        auto p = pinyin(roman);
        if (!p) return std::nullopt;
        pieces = std::move(*p);
    } else {
        pieces = jyutping(roman);
    }
    auto cs = characters(chars);
    // For 西安, "xīān" is cut as the single syllable "xian" and is refused here, while "xī'ān" gives
    // two and pairs up.
    if (cs.size() != pieces.size()) return std::nullopt;
    std::vector<Syllable> out;
    out.reserve(cs.size());
    for (std::size_t k = 0; k < cs.size(); ++k)
        out.push_back({std::move(cs[k]), std::move(pieces[k].first), pieces[k].second});
    return out;
}

std::optional<std::vector<Syllable>> syllables(const Entry& entry, const Lang& lang) {
    if (lang.rawValue() == "yue") return syllables(entry.yue, entry.jy, lang);
    // Languages other than "yue" all arrive here with the Mandarin fields.
    return syllables(entry.zh, entry.py, lang);
}

} // namespace tesk::Romanisation
