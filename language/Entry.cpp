/*
 * Hashes measure words and glossary entries field by field for unordered containers, reading in a
 * fixed order the same fields that equality compares, so equal values hash alike.
 */
#include "language/Entry.h"

namespace {

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::size_t std::hash<tesk::MeasureWord>::operator()(const tesk::MeasureWord& m) const noexcept {
    std::size_t seed = 0;
    combine(seed, std::hash<std::string>()(m.zh));
    combine(seed, std::hash<std::string>()(m.yue));
    return seed;
}

std::size_t std::hash<tesk::Entry>::operator()(const tesk::Entry& e) const noexcept {
    std::hash<std::string> h;
    std::size_t seed = 0;
    combine(seed, h(e.en));
    combine(seed, h(e.zh));
    combine(seed, h(e.py));
    combine(seed, h(e.yue));
    combine(seed, h(e.jy));
    combine(seed, e.aliases.size());
    for (auto& a : e.aliases)
        combine(seed, h(a));
    // Absent gives 0, false 1 and true 2, because equality tells an unset flag from false.
    combine(seed, e.ambiguous ? (*e.ambiguous ? 2 : 1) : 0);
    combine(seed, e.mw ? std::hash<tesk::MeasureWord>()(*e.mw) + 1 : 0);
    return seed;
}
