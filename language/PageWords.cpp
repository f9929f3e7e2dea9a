/*
 * Turns JSON from the page into glossary values, testing each value's type before reading it so
 * that a wrong type does not throw. Both functions answer anything but a list with an empty
 * result. The word list may come out shorter than its input, while the picks keep one slot per
 * item.
 */
#include "language/PageWords.h"

namespace tesk {

namespace {

std::string stringOr(const nlohmann::json& map, const char* key) {
    auto it = map.find(key);
    return it != map.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

PageWords pageWords(const nlohmann::json& list) {
    PageWords out;
    if (!list.is_array()) return out;
    for (auto& item : list) {
        if (!item.is_object()) continue;
        auto en = item.find("en"), zh = item.find("zh"), yue = item.find("yue");
        if (en == item.end() || !en->is_string() || zh == item.end() || !zh->is_string() ||
            yue == item.end() || !yue->is_string())
            continue;
        Entry entry;
        entry.en = en->get<std::string>();
        entry.zh = zh->get<std::string>();
        entry.yue = yue->get<std::string>();
        entry.py = stringOr(item, "py");
        entry.jy = stringOr(item, "jy");
        if (auto aliases = item.find("aliases"); aliases != item.end() && aliases->is_array()) {
            // One alias that is not a string drops the whole alias list; the word itself stays.
            bool allStrings = true;
            for (auto& a : *aliases)
                allStrings = allStrings && a.is_string();
            if (allStrings) {
                for (auto& a : *aliases)
                    entry.aliases.push_back(a.get<std::string>());
            }
        }
        // Must run before the entry is moved below, since it still reads `en`.
        if (auto isNew = item.find("isNew");
            isNew != item.end() && isNew->is_boolean() && isNew->get<bool>())
            out.fresh.insert(entry.en);
        out.entries.push_back(std::move(entry));
    }
    return out;
}

Glossary::Answers pagePicks(const nlohmann::json& picks) {
    Glossary::Answers out;
    if (!picks.is_array()) return out;
    for (auto& p : picks) {
        if (p.is_string()) {
            out.emplace_back(p.get<std::string>());
        } else {
            // The empty slot keeps later picks in place: the sense pass gives answer k to the
            // text's ambiguous word k, counted from 0.
            out.emplace_back(std::nullopt);
        }
    }
    return out;
}

} // namespace tesk
