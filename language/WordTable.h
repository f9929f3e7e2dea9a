#pragma once
// A read-only open-addressing hash table from short words to values, built
// once. A slot holds a word's first eight bytes and its length, and the
// values lie side by side, so a lookup touches one slot and one value and
// never the stored keys unless a word is longer than eight bytes: the
// per-word cost of reading a text stays small.

#include "language/WordHash.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

template <class Value> class WordTable {
public:
    WordTable() = default;
    // Built once and kept in place: a moved-from table would lose the slots
    // that every lookup counts on.
    WordTable(const WordTable&) = delete;
    WordTable& operator=(const WordTable&) = delete;

    static std::uint64_t hash(std::string_view s) { return wordhash::of(s); }

    // Builds the table from keys and the values to copy in. Empty keys are
    // left out: words are never empty.
    void build(const std::vector<std::pair<std::string_view, Value>>& entries) {
        std::size_t capacity = 16;
        while (capacity < entries.size() * 2)
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        values_.clear();
        values_.reserve(entries.size());
        tailAt_.clear();
        tails_.clear();
        for (auto& [key, value] : entries) {
            if (key.empty()) continue;
            std::size_t i = hash(key) & mask_;
            while (slots_[i].length != 0)
                i = (i + 1) & mask_;
            Slot& slot = slots_[i];
            slot.head = wordhash::head(key.data(), key.size());
            slot.length = std::uint32_t(key.size());
            slot.index = std::uint32_t(values_.size());
            tailAt_.push_back(std::uint32_t(tails_.size()));
            if (key.size() > 8) tails_.append(key.substr(8));
            values_.push_back(value);
        }
    }

    const Value* find(std::string_view key) const { return find(key, hash(key)); }

    // `h` must be wordhash::of(key).
    const Value* find(std::string_view key, std::uint64_t h) const {
        return find(key, h, wordhash::head(key.data(), key.size()));
    }

    // `h` and `head` must be wordhash::of(key) and wordhash::head(key), as
    // wordhash::ofPadded gives them.
    const Value* find(std::string_view key, std::uint64_t h, std::uint64_t head) const {
        if (key.empty()) return nullptr;
        return find(key.data(), key.size(), h, head);
    }

    // The same for a key that is not empty.
    const Value* find(const char* key, std::size_t size, std::uint64_t h,
                      std::uint64_t head) const {
        return view().find(key, size, h, head, nullptr);
    }

private:
    struct Slot {
        std::uint64_t head = 0;
        std::uint32_t length = 0; // 0 = empty
        std::uint32_t index = 0;  // into values_ and tailAt_
    };

public:
    // What a lookup reads, copied out of the table: a loop that looks up
    // word after word keeps it in registers, where the table's own members
    // would be read again after every store the loop makes.
    class View {
    public:
        // `key` is not empty; `h` and `head` as for the table's find. A key
        // not in the table gives `missing`, which a reader may point at a
        // value of its own so that it never tests for null.
        const Value* find(const char* key, std::size_t size, std::uint64_t h, std::uint64_t head,
                          const Value* missing) const {
            for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
                const Slot& slot = slots_[i];
                if (slot.length == 0) return missing;
                if (slot.head == head && slot.length == size &&
                    (size <= 8 || wordhash::same(tails_ + tailAt_[slot.index], key + 8, size - 8)))
                    return values_ + slot.index;
            }
        }

    private:
        friend class WordTable;
        View(const Slot* slots, std::size_t mask, const Value* values, const std::uint32_t* tailAt,
             const char* tails)
            : slots_(slots), mask_(mask), values_(values), tailAt_(tailAt), tails_(tails) {}
        const Slot* slots_;
        std::size_t mask_;
        const Value* values_;
        const std::uint32_t* tailAt_;
        const char* tails_;
    };
    // Valid while the table lives and is not rebuilt.
    View view() const {
        return {slots_.data(), mask_, values_.data(), tailAt_.data(), tails_.data()};
    }

private:
    std::vector<Slot> slots_ = std::vector<Slot>(16); // never empty: a lookup needs no test
    std::size_t mask_ = 15;
    std::vector<Value> values_;
    std::vector<std::uint32_t> tailAt_; // where each key's bytes after the eighth are in tails_
    std::string tails_;
};

} // namespace tesk
