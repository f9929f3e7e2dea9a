#pragma once
// Small builders for the words the overlay tests draw.

#include "screen/Found.h"

#include <string>
#include <vector>

namespace tesk::test {

inline Entry entry(const std::string& en, const std::string& zh = "电脑",
                   const std::string& py = "diànnǎo") {
    Entry e;
    e.en = en;
    e.zh = zh;
    e.py = py;
    e.yue = zh;
    e.jy = "din6 nou5";
    return e;
}

// Two wide characters with their romanisation: 32 points wide at size 16 in
// the simulated fonts.
inline std::vector<Syllable> twoCharacters() {
    return {{"电", "diàn", 4}, {"脑", "nǎo", 3}};
}

inline Found found(const Entry& e, platform::Rect rect) {
    Found f;
    f.rect = rect;
    f.entry = e;
    f.key = Found::keyFor(e.en, rect);
    f.gaps = Gaps{true, true};
    return f;
}

inline Found found(const std::string& en, platform::Rect rect) {
    return found(entry(en), rect);
}

} // namespace tesk::test
