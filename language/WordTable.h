#pragma once
// A read-only open-addressing hash table from short words to values,
// built once. Lookups hash the word once and compare keys only on a full
// hash match, which keeps the per-word cost of reading a text small.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

template <class Value> class WordTable {
public:
    // FNV-1a, which can also be computed a character at a time while a word
    // is being read: start with `seed`, `step` each byte, `finish`.
    static constexpr std::uint64_t seed = 14695981039346656037ULL;
    static constexpr std::uint64_t step(std::uint64_t h, unsigned char c) {
        return (h ^ c) * 1099511628211ULL;
    }
    static constexpr std::uint64_t finish(std::uint64_t h) { return h ^ (h >> 29); }
    static std::uint64_t hash(std::string_view s) {
        std::uint64_t h = seed;
        for (unsigned char c : s)
            h = step(h, c);
        return finish(h);
    }

    // Builds the table; `entries` pairs each key with its value's address,
    // which must stay valid for the table's life.
    void build(const std::vector<std::pair<std::string_view, const Value*>>& entries) {
        std::size_t capacity = 16;
        while (capacity < entries.size() * 2 + 1)
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        keys_.clear();
        std::size_t total = 0;
        for (auto& e : entries)
            total += e.first.size();
        keys_.reserve(total);
        for (auto& [key, value] : entries) {
            std::uint64_t h = hash(key);
            std::size_t i = h & mask_;
            while (slots_[i].value)
                i = (i + 1) & mask_;
            slots_[i] = Slot{h, std::uint32_t(keys_.size()), std::uint32_t(key.size()), value};
            keys_.append(key);
        }
    }

    const Value* find(std::string_view key) const { return find(key, hash(key)); }

    // `h` must be hash(key).
    const Value* find(std::string_view key, std::uint64_t h) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (!slot.value) return nullptr;
            if (slot.hash == h && slot.length == key.size() && same(slot.offset, key))
                return slot.value;
        }
    }

private:
    bool same(std::uint32_t offset, std::string_view key) const {
        const char* stored = keys_.data() + offset;
        for (std::size_t i = 0; i < key.size(); ++i)
            if (stored[i] != key[i]) return false;
        return true;
    }

    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        const Value* value = nullptr;
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::string keys_;
};

} // namespace tesk
