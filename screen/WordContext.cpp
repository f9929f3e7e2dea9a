#include "screen/WordContext.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace tesk {

namespace screentext {

bool isSpace(char16_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85) return true;
    if (c < 0x80) return false;
    auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

namespace {

// Texts made only of code units below U+0300 other than the carriage return
// have one character per code unit: no combining marks, no surrogates, no
// CR LF pairs. Most screen text is like that, and counting it needs no
// break iterator.
bool simple(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x300 || c == u'\r') return false;
    return true;
}

// Calls `each` with the end offset of every character until it returns
// false; returns false when the text could not be segmented.
template <typename Each> bool forEachCharacterEnd(std::u16string_view text, Each each) {
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator || U_FAILURE(status)) return false;
    UText ut = UTEXT_INITIALIZER;
    utext_openUChars(&ut, text.data(), std::int64_t(text.size()), &status);
    if (U_FAILURE(status)) return false;
    iterator->setText(&ut, status);
    if (U_FAILURE(status)) {
        utext_close(&ut);
        return false;
    }
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next())
        if (!each(std::size_t(end))) break;
    // Detach the iterator from the text before the text goes away.
    static const char16_t empty[1] = {0};
    UText none = UTEXT_INITIALIZER;
    utext_openUChars(&none, empty, 0, &status);
    iterator->setText(&none, status);
    utext_close(&none);
    utext_close(&ut);
    return true;
}

} // namespace

std::size_t characterCount(std::u16string_view text) {
    if (simple(text)) return text.size();
    std::size_t count = 0;
    if (!forEachCharacterEnd(text, [&](std::size_t) {
            ++count;
            return true;
        }))
        return text.size();
    return count;
}

std::u16string_view firstCharacters(std::u16string_view text, std::size_t count) {
    if (text.size() <= count) return text;
    if (simple(text)) return text.substr(0, count);
    std::size_t seen = 0, cut = text.size();
    if (!forEachCharacterEnd(text, [&](std::size_t end) {
            if (++seen < count) return true;
            cut = end;
            return false;
        }))
        return text.substr(0, count);
    return text.substr(0, cut);
}

} // namespace screentext

namespace {

bool isSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

bool isTerminator(char16_t c) {
    return c == u'.' || c == u'!' || c == u'?' || c == u'\n';
}

// A word boundary at `index`: outside the text, or white space there.
bool space(std::u16string_view text, long long index) {
    if (index < 0 || index >= static_cast<long long>(text.size())) return true;
    return screentext::isSpace(text[std::size_t(index)]);
}

} // namespace

Gaps gapsAround(std::u16string_view text, TextRange range) {
    return {space(text, static_cast<long long>(range.location) - 1),
            space(text, static_cast<long long>(range.location) + range.length)};
}

TextRange screentext::sentenceSpan(std::u16string_view text, TextRange range) {
    long long size = static_cast<long long>(text.size());
    long long location = std::max(0LL, std::min<long long>(range.location, size));
    long long end = std::min(size, static_cast<long long>(range.location) + range.length);
    if (end < location) end = location;

    long long start = location;
    while (start > 0) {
        char16_t c = text[std::size_t(start - 1)];
        if (isSurrogate(c) || isTerminator(c)) break;
        --start;
    }
    while (end < size) {
        char16_t c = text[std::size_t(end)];
        if (isSurrogate(c) || isTerminator(c)) break;
        ++end;
    }
    if (end < size && text[std::size_t(end)] != u'\n' && !isSurrogate(text[std::size_t(end)]))
        ++end;
    return {int(start), int(end - start)};
}

std::u16string screentext::collapsedSentence(std::u16string_view text, TextRange span) {
    std::u16string out;
    out.reserve(std::size_t(span.length));
    bool pending = false;
    for (int i = span.location; i < span.end(); ++i) {
        char16_t c = text[std::size_t(i)];
        if (screentext::isSpace(c)) {
            pending = !out.empty();
            continue;
        }
        if (pending) out += u' ';
        pending = false;
        out += c;
    }
    if (out.size() > 300) out.resize(screentext::firstCharacters(out, 300).size());
    return out;
}

std::u16string sentenceAround(std::u16string_view text, TextRange range) {
    return screentext::collapsedSentence(text, screentext::sentenceSpan(text, range));
}

} // namespace tesk
