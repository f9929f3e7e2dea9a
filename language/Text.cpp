/*
 * Converts between UTF-8 and UTF-16, lowercases text and finds grapheme cluster boundaries, all
 * through ICU. The conversions size their output for the worst case, let ICU fill it, then trim it
 * to the length reported; an ICU error gives an empty string. Counting the characters of UTF-8
 * text goes through UTF-16 and the boundary search, which keeps one break iterator per thread.
 */
#include "language/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>

namespace tesk {

std::u16string toUtf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    // UTF-16 never needs more units than UTF-8 has bytes: a four-byte sequence becomes two units.
    std::u16string out(utf8.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &length, utf8.data(),
                         int32_t(utf8.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(std::size_t(length));
    return out;
}

std::string toUtf8(std::u16string_view utf16) {
    if (utf16.empty()) return {};
    // One unit takes at most three bytes; a surrogate pair takes four for its two units.
    std::string out(utf16.size() * 3, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &length, utf16.data(),
                       int32_t(utf16.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return {};
    out.resize(std::size_t(length));
    return out;
}

std::string lowercased(std::string_view utf8) {
    bool ascii = true;
    for (unsigned char c : utf8)
        ascii = ascii && c < 0x80;
    std::string out;
    // Pure ASCII needs no ICU string, so it is lowercased byte by byte.
    if (ascii) {
        out.assign(utf8);
        for (auto& c : out)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return out;
    }
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    text.toLower(icu::Locale::getRoot());
    text.toUTF8String(out);
    return out;
}

std::u16string lowercased(std::u16string_view utf16) {
    icu::UnicodeString text(false, utf16.data(), int32_t(utf16.size()));
    icu::UnicodeString copy(text);
    copy.toLower(icu::Locale::getRoot());
    return std::u16string(copy.getBuffer(), std::size_t(copy.length()));
}

std::vector<int> characterEnds(std::u16string_view text, std::size_t limit) {
    std::vector<int> ends;
    UErrorCode status = U_ZERO_ERROR;
    // Initialised once per thread, so a failed creation leaves this thread on the fallback below
    // for good.
    thread_local std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!breaks) {
        // No break rules: every code unit stands alone.
        for (std::size_t i = 1; i <= text.size() && ends.size() < limit; ++i)
            ends.push_back(int(i));
        return ends;
    }
    icu::UnicodeString alias(false, text.data(), int32_t(text.size()));
    breaks->setText(alias);
    breaks->first();
    // For "e", U+0301, "x" the ends are 2 and 3; a limit of 0 gives none.
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE && ends.size() < limit;
         end = breaks->next())
        ends.push_back(end);
    breaks->setText(icu::UnicodeString()); // drop the alias before the text goes
    return ends;
}

std::size_t characterCount(std::string_view utf8) {
    return characterEnds(toUtf16(utf8)).size();
}

} // namespace tesk
