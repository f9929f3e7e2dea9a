#pragma once
// The language value records: one glossary entry, its measure word, and one
// romanised syllable. Plain values, copied freely.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesk {

// A noun's measure word. Both parts empty marks a noun counted without one
// ("three days"); 个/個 is the general measure word.
struct MeasureWord {
    std::string zh;  // Mandarin
    std::string yue; // Cantonese

    bool operator==(const MeasureWord&) const = default;
    bool bare() const { return zh.empty() && yue.empty(); }
    bool general() const { return zh == "个" && yue == "個"; }
};

// One English→Chinese glossary entry. `en` is the key; the sense rules name
// entries by it exactly. All text is UTF-8.
struct Entry {
    std::string en;
    std::string zh;
    std::string py;
    std::string yue;
    std::string jy;
    std::vector<std::string> aliases;
    std::optional<bool> ambiguous;
    std::optional<MeasureWord> mw;

    bool operator==(const Entry&) const = default;
    bool isAmbiguous() const { return ambiguous.value_or(false); }
};

// One Chinese character with its romanisation and tone (0 = none written).
// `character` is the whole word for languages other than Mandarin and
// Cantonese.
struct Syllable {
    std::string character;
    std::string roman;
    int tone = 0;

    bool operator==(const Syllable&) const = default;
};

} // namespace tesk

namespace std {
template <> struct hash<tesk::MeasureWord> {
    size_t operator()(const tesk::MeasureWord& m) const noexcept;
};
template <> struct hash<tesk::Entry> { size_t operator()(const tesk::Entry& e) const noexcept; };
} // namespace std
