#pragma once
// The learner's word list and sense answers as the web page sends them,
// turned into glossary values. Malformed items are skipped one by one and
// malformed fields take their defaults.

#include "language/Entry.h"
#include "language/Glossary.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_set>
#include <vector>

namespace tesk {

struct PageWords {
    std::vector<Entry> entries;
    std::unordered_set<std::string> fresh; // `en` of the words flagged "isNew"
};

// A list of word maps: "en", "zh" and "yue" must be strings (else the item
// is skipped); "py" and "jy" default to empty; "aliases" is a list of
// strings, default empty; "isNew" a Bool, default false.
PageWords pageWords(const nlohmann::json& list);

// A list of picks: strings are kept, anything else is an absent pick.
Glossary::Answers pagePicks(const nlohmann::json& picks);

} // namespace tesk
