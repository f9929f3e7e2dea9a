#include "screen/WordContext.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace tesk {

namespace screentext {

// ASCII first: the sentence and gap helpers ask for every code unit and
// every word.
bool isSpace(char16_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20;
    if (c == 0x85) return true;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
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

namespace {

bool isBreak(char16_t c) {
    return isSurrogate(c) || isTerminator(c);
}

// The range kept inside the text, as sentenceSpan reads it.
void clampRange(std::u16string_view text, TextRange range, long long& location, long long& end) {
    long long size = static_cast<long long>(text.size());
    location = std::max(0LL, std::min<long long>(range.location, size));
    end = std::min(size, static_cast<long long>(range.location) + range.length);
    if (end < location) end = location;
}

// The first break at or after `end`, or the size.
long long nextBreak(std::u16string_view text, long long end) {
    long long size = static_cast<long long>(text.size());
    while (end < size && !isBreak(text[std::size_t(end)]))
        ++end;
    return end;
}

// The span of the sentence that starts after the last break before
// `location` and ends at `stop` (see nextBreak).
TextRange spanOf(std::u16string_view text, long long location, long long stop) {
    long long start = location;
    while (start > 0 && !isBreak(text[std::size_t(start - 1)]))
        --start;
    long long end = stop;
    if (end < static_cast<long long>(text.size()) && text[std::size_t(end)] != u'\n' &&
        !isSurrogate(text[std::size_t(end)]))
        ++end;
    return {int(start), int(end - start)};
}

} // namespace

TextRange screentext::sentenceSpan(std::u16string_view text, TextRange range) {
    long long location = 0, end = 0;
    clampRange(text, range, location, end);
    return spanOf(text, location, nextBreak(text, end));
}

TextRange screentext::SentenceSpans::operator()(TextRange range) {
    long long location = 0, end = 0;
    clampRange(text_, range, location, end);
    // The same sentence when the range starts at or after the previous one
    // with no break between the two starts, and ends between the previous
    // end and the break that ended the previous walk: both walks then stop
    // at the same places.
    bool same = any_ && location >= location_ && end >= end_ && end <= stop_;
    for (long long i = location_; same && i < location; ++i)
        same = !isBreak(text_[std::size_t(i)]);
    if (!same) {
        stop_ = nextBreak(text_, end);
        span_ = spanOf(text_, location, stop_);
        any_ = true;
    }
    location_ = location;
    end_ = end;
    return span_;
}

std::u16string screentext::collapsedSentence(std::u16string_view text, TextRange span) {
    // Collapsing never lengthens the text: written in place, then cut to size.
    std::u16string out(std::size_t(span.length), u'\0');
    char16_t* begin = out.data();
    char16_t* end = begin;
    bool pending = false;
    for (int i = span.location; i < span.end(); ++i) {
        char16_t c = text[std::size_t(i)];
        if (screentext::isSpace(c)) {
            pending = end != begin;
            continue;
        }
        if (pending) *end++ = u' ';
        pending = false;
        *end++ = c;
    }
    out.resize(std::size_t(end - begin));
    if (out.size() > 300) out.resize(screentext::firstCharacters(out, 300).size());
    return out;
}

std::u16string sentenceAround(std::u16string_view text, TextRange range) {
    return screentext::collapsedSentence(text, screentext::sentenceSpan(text, range));
}

} // namespace tesk
