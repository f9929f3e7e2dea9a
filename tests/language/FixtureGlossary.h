#pragma once
// A small glossary built in the test: every entry the sense rules look up,
// with measure words (some bare), a few phrases and ambiguous entries.

#include "language/Glossary.h"

#include <memory>
#include <vector>

namespace tesk::test {

Entry entry(std::string en, std::string zh, std::string py = "",
            std::vector<std::string> aliases = {}, std::optional<MeasureWord> mw = std::nullopt,
            std::optional<bool> ambiguous = std::nullopt);

std::vector<Entry> fixtureEntries();
std::unique_ptr<Glossary> fixtureGlossary(bool every = true);

// The `en` of each found word, in order.
std::vector<std::string> ens(const WordMatches& found);

} // namespace tesk::test
