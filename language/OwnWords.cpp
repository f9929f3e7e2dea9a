#include "language/OwnWords.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace tesk {

namespace {

// Characters that count as word characters for "\\b": letters, marks,
// decimal digits, connector punctuation and the two zero-width joiners.
const icu::UnicodeSet& wordCharacters() {
    static const icu::UnicodeSet set = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet s(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]", status);
        s.freeze();
        return s;
    }();
    return set;
}

// Non-ASCII characters that change when case-folded and whose full case
// folding holds an ASCII character (the Kelvin sign, the long s, the ﬀ
// ligature, ...). A text holding one can match an ASCII key
// case-insensitively, so such texts go to ICU. The characters are looked
// for among those that change when case-mapped, a set ICU lists in well
// under half the time it takes for the case-folded one and which holds all
// of those; the few found are then checked against the case-folded one.
const icu::UnicodeSet& foldingToAscii() {
    static const icu::UnicodeSet set = [] {
        UErrorCode status = U_ZERO_ERROR;
        const USet* mapped = u_getBinaryPropertySet(UCHAR_CHANGES_WHEN_CASEMAPPED, &status);
        icu::UnicodeSet candidates;
        if (U_SUCCESS(status)) {
            candidates = *icu::UnicodeSet::fromUSet(mapped);
        } else {
            status = U_ZERO_ERROR;
            candidates.applyPattern(u"[:Changes_When_Casefolded:]", status);
        }
        icu::UnicodeSet s;
        for (int32_t r = 0; r < candidates.getRangeCount(); ++r) {
            for (UChar32 c = candidates.getRangeStart(r); c <= candidates.getRangeEnd(r); ++c) {
                if (c < 0x80) continue;
                UChar in[2];
                int32_t inLength = 0;
                U16_APPEND_UNSAFE(in, inLength, c);
                UChar out[8];
                UErrorCode e = U_ZERO_ERROR;
                int32_t n = u_strFoldCase(out, 8, in, inLength, U_FOLD_CASE_DEFAULT, &e);
                for (int32_t k = 0; U_SUCCESS(e) && k < n && k < 8; ++k) {
                    if (out[k] < 0x80) {
                        if (u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_CASEFOLDED)) s.add(c);
                        break;
                    }
                }
            }
        }
        s.freeze();
        return s;
    }();
    return set;
}

// Whether a character from p on folds (case-insensitively) to something
// holding an ASCII character.
bool foldsToAsciiFrom(std::u16string_view text, int p) {
    for (int i = p; i < int(text.size()); ++i) {
        if (text[std::size_t(i)] >= 0x80 && OwnWords::foldsToAscii(text, i)) return true;
    }
    return false;
}

bool ignoredByBoundary(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR;
}

bool isWordAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

bool isWord(UChar32 c) {
    return c < 0x80 ? isWordAscii(char16_t(c)) : wordCharacters().contains(c);
}

// "\b" at position p: the character at p (none at the end) and the nearest
// earlier character that is not a combining or format character differ in
// being word characters. A combining or format character at p is never a
// boundary.
bool isBoundary(std::u16string_view text, int p) {
    const int n = int(text.size());
    bool here = false;
    if (p < n) {
        UChar32 c;
        int i = p;
        U16_NEXT(text.data(), i, n, c);
        if (c >= 0x80 && ignoredByBoundary(c)) return false;
        here = isWord(c);
    }
    bool before = false;
    int i = p;
    while (i > 0) {
        UChar32 c;
        U16_PREV(text.data(), 0, i, c);
        if (c >= 0x80 && ignoredByBoundary(c)) continue;
        before = isWord(c);
        break;
    }
    return here != before;
}

char16_t lowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

} // namespace

struct OwnWords::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::unique_ptr<icu::RegexMatcher> matcher;

    // The fast path. Keys are listed by their first two characters (ASCII
    // case ignored): characters are numbered 1… in the order they first
    // occur in the keys (0 = in no key, or none at all), and the list of
    // characters c1, c2 runs from bucketStart[c1 * width + c2] up to the
    // next bucket's start. A key of one character is in every list of its
    // first. Each list keeps the keys' order, so the first key that
    // matches is the one the pattern takes.
    bool fast = false;
    std::vector<std::string> firstRuns; // lowercased, of keys that begin with a letter or digit
    bool alongWords = false;            // fast, and every key begins with an ASCII letter or digit
    std::array<std::uint8_t, 128> letter{};
    std::size_t width = 1;
    struct Key {
        std::uint32_t at;     // in units and folds
        std::uint32_t length; // in units
        bool lastIsWord;      // the last character is a word character for "\\b"
        std::uint32_t number; // the key's place in the list given
    };
    std::vector<std::uint32_t> bucketStart;
    std::vector<Key> candidates;
    // The keys' units, ASCII letters lowercased, and per unit the bit that
    // makes an ASCII letter lowercase (0x20 for letters, else 0): a text
    // unit matches a key unit when the two OR-ed give the key's unit.
    std::vector<char16_t> units;
    std::vector<char16_t> folds;
    std::array<bool, 128> first{};
    // Per ASCII character: 1 = a word character for "\\b", 2 = a key may
    // start with it.
    std::array<std::uint8_t, 128> classes{};

    static std::uint64_t fourUnits(const char16_t* p) {
        std::uint64_t chunk;
        std::memcpy(&chunk, p, sizeof chunk);
        return chunk;
    }

    // Whether the text from t (with at least key.length units) spells the
    // key, ASCII case ignored. Four units are compared at once; the last
    // four of the key are read from its end, overlapping the ones before.
    bool spells(const char16_t* t, const Key& key) const {
        const char16_t* u = units.data() + key.at;
        const char16_t* f = folds.data() + key.at;
        const std::uint32_t n = key.length;
        if (n < 4) {
            for (std::uint32_t i = 0; i < n; ++i) {
                if (char16_t(t[i] | f[i]) != u[i]) return false;
            }
            return true;
        }
        for (std::uint32_t i = 0; i + 4 < n; i += 4) {
            if ((fourUnits(t + i) | fourUnits(f + i)) != fourUnits(u + i)) return false;
        }
        const std::uint32_t i = n - 4;
        return (fourUnits(t + i) | fourUnits(f + i)) == fourUnits(u + i);
    }

    // The first key (in pattern order) that matches at p with a word
    // boundary after it: its end (0 for none) and number. The character at
    // p is ASCII.
    [[gnu::always_inline]] KeyMatch longestKeyAt(std::u16string_view text, int p) const {
        const int n = int(text.size());
        const char16_t* t = text.data() + p;
        const std::size_t second = p + 1 < n && t[1] < 0x80 ? letter[t[1]] : 0;
        const std::uint32_t* bucket = bucketStart.data() + letter[t[0]] * width + second;
        const Key* const last = candidates.data() + bucket[1];
        for (const Key* key = candidates.data() + bucket[0]; key != last; ++key) {
            const int end = p + int(key->length);
            if (end > n || !spells(t, *key)) continue;
            bool endBoundary;
            if (end == n) {
                endBoundary = key->lastIsWord;
            } else if (const char16_t after = text[std::size_t(end)]; after < 0x80) {
                endBoundary = key->lastIsWord != isWordAscii(after);
            } else {
                endBoundary = isBoundary(text, end);
            }
            if (endBoundary) return {end, key->number};
        }
        return {};
    }

    std::vector<TextRange> icuMatches(std::u16string_view text) {
        std::vector<TextRange> out;
        icu::UnicodeString input(false, text.data(), int32_t(text.size()));
        matcher->reset(input);
        UErrorCode status = U_ZERO_ERROR;
        while (matcher->find(status) && U_SUCCESS(status)) {
            int32_t start = matcher->start(status);
            int32_t end = matcher->end(status);
            if (U_FAILURE(status)) break;
            out.push_back({start, end - start});
        }
        matcher->reset(icu::UnicodeString());
        return out;
    }
};

std::u16string OwnWords::pattern(const std::vector<std::string>& keys) {
    // Every character other than an ASCII letter or digit is written as
    // \x{…}, so that no key can change the pattern's meaning.
    std::u16string out = u"\\b(";
    bool firstKey = true;
    for (auto& key : keys) {
        if (!firstKey) out += u'|';
        firstKey = false;
        std::u16string k = toUtf16(key);
        for (int32_t i = 0; i < int32_t(k.size());) {
            UChar32 c;
            U16_NEXT(k.data(), i, int32_t(k.size()), c);
            if (c < 0x80 &&
                ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
                out += char16_t(c);
            } else {
                char buf[16];
                std::snprintf(buf, sizeof buf, "\\x{%X}", unsigned(c));
                for (char* b = buf; *b; ++b)
                    out += char16_t(*b);
            }
        }
    }
    out += u")\\b";
    return out;
}

std::optional<OwnWords> OwnWords::make(const std::vector<std::string>& keys) {
    if (keys.empty()) return std::nullopt;
    auto impl = std::make_unique<Impl>();
    std::u16string text = pattern(keys);
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    impl->pattern.reset(
        icu::RegexPattern::compile(icu::UnicodeString(false, text.data(), int32_t(text.size())),
                                   UREGEX_CASE_INSENSITIVE, parseError, status));
    if (U_FAILURE(status) || !impl->pattern) return std::nullopt;
    impl->matcher.reset(impl->pattern->matcher(status));
    if (U_FAILURE(status) || !impl->matcher) return std::nullopt;

    bool ascii = true;
    for (auto& key : keys) {
        for (unsigned char c : key)
            ascii = ascii && c < 0x80;
    }
    if (ascii) {
        impl->fast = true;
        for (auto& key : keys) {
            for (unsigned char c : key) {
                char16_t lower = lowerAscii(char16_t(c));
                if (impl->letter[lower] == 0) impl->letter[lower] = std::uint8_t(impl->width++);
            }
        }
        for (char16_t c = u'A'; c <= u'Z'; ++c)
            impl->letter[c] = impl->letter[c + 32];
        const std::size_t width = impl->width;
        std::vector<std::vector<Impl::Key>> buckets(width * width);
        for (std::size_t number = 0; number < keys.size(); ++number) {
            const std::string& key = keys[number];
            if (key.empty()) continue;
            const Impl::Key entry{std::uint32_t(impl->units.size()), std::uint32_t(key.size()),
                                  isWordAscii(char16_t(key.back())), std::uint32_t(number)};
            for (char c : key) {
                const char16_t lower = lowerAscii(char16_t(c));
                impl->units.push_back(lower);
                impl->folds.push_back(lower >= u'a' && lower <= u'z' ? 0x20 : 0);
            }
            const std::size_t row = impl->letter[std::size_t(key[0])] * width;
            if (key.size() == 1) {
                for (std::size_t second = 0; second < width; ++second)
                    buckets[row + second].push_back(entry);
            } else {
                buckets[row + impl->letter[std::size_t(key[1])]].push_back(entry);
            }
            std::string run;
            for (char c : key) {
                const char16_t lower = lowerAscii(char16_t(c));
                if (!((lower >= u'a' && lower <= u'z') || (lower >= u'0' && lower <= u'9'))) break;
                run += char(lower);
            }
            if (!run.empty()) impl->firstRuns.push_back(std::move(run));
            char16_t head = lowerAscii(char16_t(key[0]));
            impl->first[head] = true;
            if (head >= u'a' && head <= u'z') impl->first[head - 32] = true;
        }
        for (const auto& bucket : buckets) {
            impl->bucketStart.push_back(std::uint32_t(impl->candidates.size()));
            impl->candidates.insert(impl->candidates.end(), bucket.begin(), bucket.end());
        }
        impl->bucketStart.push_back(std::uint32_t(impl->candidates.size()));
    }
    if (impl->fast) {
        impl->alongWords = true;
        for (auto& key : keys) {
            const unsigned char head = static_cast<unsigned char>(key[0]);
            impl->alongWords =
                impl->alongWords && head < 0x80 && head != '_' && isWordAscii(char16_t(head));
        }
    }
    for (char16_t c = 0; c < 128; ++c)
        impl->classes[c] = std::uint8_t((isWordAscii(c) ? 1 : 0) | (impl->first[c] ? 2 : 0));
    return OwnWords(std::move(impl));
}

OwnWords::OwnWords(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    alongWords_ = impl_->alongWords;
}

const std::vector<std::string>& OwnWords::firstRunWords() const {
    return impl_->firstRuns;
}

OwnWords::OwnWords(OwnWords&&) noexcept = default;
OwnWords& OwnWords::operator=(OwnWords&&) noexcept = default;
OwnWords::~OwnWords() = default;

std::vector<TextRange> OwnWords::matchesWithIcu(std::u16string_view text) const {
    return impl_->icuMatches(text);
}

OwnWords::KeyMatch OwnWords::matchAt(std::u16string_view text, int p) const {
    const Impl& m = *impl_;
    const char16_t c = text[std::size_t(p)];
    if (!m.first[c]) return {};
    // "\\b" before p: the character at p is a word character.
    if (p > 0) {
        const char16_t before = text[std::size_t(p - 1)];
        if (before < 0x80 ? isWordAscii(before) : !isBoundary(text, p)) return {};
    }
    return m.longestKeyAt(text, p);
}

bool OwnWords::foldsToAscii(std::u16string_view text, int p) {
    // Characters of the Basic Multilingual Plane are answered from a bitmap
    // of the set, built once; a surrogate pair asks the set itself.
    static const std::array<std::uint64_t, 0x10000 / 64> bmp = [] {
        std::array<std::uint64_t, 0x10000 / 64> bits{};
        const icu::UnicodeSet& set = foldingToAscii();
        for (int32_t r = 0; r < set.getRangeCount(); ++r) {
            for (UChar32 c = set.getRangeStart(r); c <= set.getRangeEnd(r) && c < 0x10000; ++c)
                bits[std::size_t(c) >> 6] |= std::uint64_t(1) << (c & 63);
        }
        return bits;
    }();
    const char16_t unit = text[std::size_t(p)];
    if (!U16_IS_LEAD(unit)) return (bmp[unit >> 6] >> (unit & 63)) & 1;
    const int32_t n = int32_t(text.size());
    int32_t i = p;
    UChar32 cp;
    U16_NEXT(text.data(), i, n, cp);
    return cp >= 0x80 && foldingToAscii().contains(cp);
}

std::vector<TextRange> OwnWords::matches(std::u16string_view text) const {
    const Impl& m = *impl_;
    if (!m.fast) return impl_->icuMatches(text);

    // Walk the text once. Inside a run of ASCII characters that are all word
    // characters (or all not) there is no "\\b", so runs are skipped whole;
    // only where a neighbour is not ASCII does the full boundary rule (which
    // skips combining and format characters) run.
    std::vector<TextRange> out;
    const int n = int(text.size());
    bool prevWord = false; // the character before p is a word character
    bool prevKnown = true; // ... as far as the ASCII shortcut can tell
    bool checkedFolding = false;
    for (int p = 0; p < n;) {
        const char16_t c = text[std::size_t(p)];
        if (c >= 0x80) {
            if (!checkedFolding && foldsToAsciiFrom(text, p)) return impl_->icuMatches(text);
            checkedFolding = true;
            prevKnown = false;
            ++p;
            continue;
        }
        const std::uint8_t cls = m.classes[c];
        const bool word = cls & 1;
        const bool boundary = prevKnown ? word != prevWord : isBoundary(text, p);
        prevKnown = true;
        prevWord = word;
        if (boundary && (cls & 2)) {
            if (int end = m.longestKeyAt(text, p).end; end > 0) {
                out.push_back({p, end - p});
                p = end;
                prevWord = isWordAscii(text[std::size_t(end - 1)]); // ASCII: it matched a key
                continue;
            }
        }
        for (++p; p < n; ++p) {
            const char16_t d = text[std::size_t(p)];
            if (d >= 0x80 || bool(m.classes[d] & 1) != word) break;
        }
    }
    return out;
}

} // namespace tesk
