#pragma once
// The words found in one text. A text shows a few words, seldom more than
// thirty-two, so the list keeps that many in place and takes memory from
// the heap only beyond them: finding the words of a text allocates nothing.
// (With room for sixteen, the sentences of longer texts still went to the
// heap often enough to cost about 1% of the time spent finding words.)

#include "language/Entry.h"
#include "language/Text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

namespace tesk {

// An entry held by the glossary. Glossary entries live as long as the
// glossary; the learner's own words live until the next-but-one setWords,
// so a list of found words stays valid while it is being used.
using EntryRef = const Entry*;

// One found word: where it stands in the text and the entry to show there.
struct WordMatch {
    TextRange range;
    EntryRef entry;

    bool operator==(const WordMatch&) const = default;
};

class WordMatches {
public:
    using value_type = WordMatch;
    using size_type = std::size_t;
    using reference = WordMatch&;
    using const_reference = const WordMatch&;
    using iterator = WordMatch*;
    using const_iterator = const WordMatch*;

    static constexpr std::size_t inPlace = 32;

    WordMatches() = default;
    WordMatches(std::initializer_list<WordMatch> matches) {
        append(matches.begin(), matches.size());
    }
    WordMatches(const WordMatch* first, std::size_t count) { append(first, count); }
    WordMatches(const WordMatches& other) { append(other.data(), other.size()); }
    WordMatches(WordMatches&& other) noexcept { take(other); }
    WordMatches& operator=(const WordMatches& other) {
        if (this != &other) {
            size_ = 0;
            append(other.data(), other.size());
        }
        return *this;
    }
    WordMatches& operator=(WordMatches&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~WordMatches() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::size_t capacity() const { return capacity_; }
    WordMatch* data() { return items(); }
    const WordMatch* data() const { return items(); }
    WordMatch* begin() { return items(); }
    WordMatch* end() { return items() + size_; }
    const WordMatch* begin() const { return items(); }
    const WordMatch* end() const { return items() + size_; }
    WordMatch& operator[](std::size_t i) { return items()[i]; }
    const WordMatch& operator[](std::size_t i) const { return items()[i]; }
    const WordMatch& front() const { return items()[0]; }
    const WordMatch& back() const { return items()[size_ - 1]; }

    void push_back(const WordMatch& match) {
        if (size_ == capacity_) grow(size_ + 1);
        items()[size_++] = match;
    }
    void append(const WordMatch* first, std::size_t count) {
        if (count == 0) return;
        if (size_ + count > capacity_) grow(size_ + count);
        std::memcpy(items() + size_, first, count * sizeof(WordMatch));
        size_ += count;
    }
    void clear() { size_ = 0; }

    // Room for `count` matches in all, kept by clear.
    void reserve(std::size_t count) {
        if (count > capacity_) grow(count);
    }
    // For a writer that fills the room after the last match through a
    // pointer, from end() on: the matches written end at `last`, within the
    // capacity.
    void setEnd(const WordMatch* last) { size_ = std::uint32_t(last - data_); }

    friend bool operator==(const WordMatches& a, const WordMatches& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static_assert(std::is_trivially_copyable_v<WordMatch>);

    // Matches live in the bytes in place as the trivially copyable records
    // they are, made there by the first write or copy.
    WordMatch* inPlaceItems() { return std::launder(reinterpret_cast<WordMatch*>(place_)); }
    WordMatch* items() { return data_; }
    const WordMatch* items() const { return data_; }
    bool onHeap() const { return capacity_ > inPlace; }

    // Room for at least `needed`: the capacity doubles, as a vector's does.
    void grow(std::size_t needed) {
        std::size_t capacity = std::max<std::size_t>(capacity_ * 2, needed);
        auto* bigger = static_cast<WordMatch*>(::operator new(capacity * sizeof(WordMatch)));
        if (size_ > 0) std::memcpy(bigger, data_, size_ * sizeof(WordMatch));
        release();
        data_ = bigger;
        capacity_ = std::uint32_t(capacity);
    }
    void release() {
        if (onHeap()) ::operator delete(data_);
        data_ = inPlaceItems();
        capacity_ = inPlace;
    }
    // Takes the other list's matches (its heap block, or a copy of those in
    // place) and leaves it empty.
    void take(WordMatches& other) {
        if (other.onHeap()) {
            data_ = other.data_;
            capacity_ = other.capacity_;
            other.data_ = other.inPlaceItems();
            other.capacity_ = inPlace;
        } else if (other.size_ > 0) {
            std::memcpy(place_, other.place_, other.size_ * sizeof(WordMatch));
        }
        size_ = other.size_;
        other.size_ = 0;
    }

    WordMatch* data_ = inPlaceItems(); // the bytes in place, or a heap block beyond them
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = inPlace;
    // Left uninitialised until written: a new list costs nothing.
    alignas(WordMatch) unsigned char place_[inPlace * sizeof(WordMatch)];
};

} // namespace tesk
