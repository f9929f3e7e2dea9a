#pragma once
// A small glossary and a simulated application for the screen tests.

#include "language/Glossary.h"
#include "platform/sim/SimAccessibility.h"

#include <memory>
#include <string>
#include <vector>

namespace tesk::test {

inline Entry word(std::string en) {
    Entry e;
    e.en = std::move(en);
    e.zh = "字";
    e.py = "zi4";
    e.yue = "字";
    e.jy = "zi6";
    return e;
}

// Every word eligible, so that the readable check applies to all of them.
inline std::unique_ptr<Glossary> smallGlossary() {
    std::vector<Entry> entries;
    for (const char* w : {"red", "book", "water", "house", "I", "like", "cat", "tree", "apple"})
        entries.push_back(word(w));
    auto g = std::make_unique<Glossary>(std::move(entries));
    g->setWords({}, {}, true);
    return g;
}

inline std::vector<std::string> ens(const std::vector<Found>& found) {
    std::vector<std::string> out;
    for (const auto& f : found)
        out.push_back(f.entry.en);
    return out;
}

using platform::sim::SimNode;
using platform::sim::SimNodeRef;

// A line of static text at (x, y), 8 points per code unit, 16 high.
inline SimNodeRef label(std::u16string text, double x, double y) {
    return SimNode::text("AXStaticText", text, {x, y, 8.0 * double(text.size()), 16});
}

} // namespace tesk::test
