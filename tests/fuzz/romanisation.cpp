// Pinyin and Jyutping as the glossary and the page's sentence translations
// bring them. The first byte picks the language (Mandarin, Cantonese or one
// from a list); the rest is the characters, a NUL, and their romanisation.

#include "language/Romanisation.h"
#include "language/Lang.h"
#include "language/Text.h"
#include "tests/fuzz/FuzzKit.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::vector<Lang::Info> list{{"zh", "Mandarin", "", "中", "pinyin"},
                                              {"yue", "Cantonese", "", "粵", "Jyutping"},
                                              {"ja", "Japanese", "", "日", std::nullopt}};
    auto lang = *Lang::from(list[data[0] % list.size()].code, list);
    auto [chars, roman] = fuzz::splitAtNul(fuzz::bytes(data + 1, size - 1));

    if (auto pieces = Romanisation::pinyin(roman))
        for (auto& [syllable, tone] : *pieces)
            fuzz::require(tone >= 0 && tone <= 4 && !syllable.empty(), "a pinyin piece is whole");
    for (auto& [syllable, tone] : Romanisation::jyutping(roman))
        fuzz::require(tone >= 0 && tone <= 9, "a Jyutping tone is one digit");

    // The syllable grammar reads only plain lowercase letters.
    std::string plain;
    for (char c : roman)
        if (c >= 'a' && c <= 'z') plain += c;
    fuzz::require(Romanisation::syllablePrefix(plain) <= plain.size(),
                  "a syllable prefix lies inside the text");

    auto characters = Romanisation::characters(chars);
    std::string joined;
    for (auto& c : characters)
        joined += c;
    if (toUtf8(toUtf16(chars)) == chars)
        fuzz::require(joined == chars, "the characters of a text put together are the text");

    Romanisation::syllables(chars, roman, lang);
    Entry entry;
    entry.en = "word";
    entry.zh = entry.yue = std::string(chars);
    entry.py = entry.jy = std::string(roman);
    Romanisation::syllables(entry, lang);
    return 0;
}
