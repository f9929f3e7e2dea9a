#pragma once
// The overlay benchmarks' words: eight glossary entries in turn, every third
// word narrow enough to shrink, every fourth bold, every fifth new.

#include "overlay/Shown.h"

#include <iterator>
#include <string>
#include <vector>

namespace tesk::bench {

inline Entry entry(std::string en, std::string zh, std::string py, std::string yue,
                   std::string jy) {
    Entry e;
    e.en = std::move(en);
    e.zh = std::move(zh);
    e.py = std::move(py);
    e.yue = std::move(yue);
    e.jy = std::move(jy);
    return e;
}

// 200 words in 20 rows of 10, `spacing` points apart across, that started
// fading in at `since`.
inline std::vector<OverlayShown> twoHundredWords(double since, double spacing = 140) {
    const Entry entries[] = {
        entry("computer", "电脑", "diànnǎo", "電腦", "din6 nou5"),
        entry("window", "窗口", "chuāngkǒu", "窗口", "coeng1 hau2"),
        entry("file", "文件", "wénjiàn", "文件", "man4 gin2"),
        entry("settings", "设置", "shèzhì", "設置", "cit3 zi3"),
        entry("library", "图书馆", "túshūguǎn", "圖書館", "tou4 syu1 gun2"),
        entry("tomorrow", "明天", "míngtiān", "聽日", "ting1 jat6"),
        entry("Xi'an", "西安", "Xī'ān", "西安", "sai1 on1"),
        entry("green", "绿", "lǜ", "綠", "luk6"),
    };
    std::vector<OverlayShown> words;
    for (int i = 0; i < 200; ++i) {
        const int row = i / 10, column = i % 10;
        Found f;
        const Entry& e = entries[std::size_t(i) % std::size(entries)];
        // Every third word is narrow and has to shrink.
        f.rect = {20.0 + column * spacing, 10.0 + row * 44, i % 3 == 0 ? 24.0 : 70.0, 18};
        f.entry = e;
        f.key = Found::keyFor(e.en, f.rect);
        f.style.size = 14;
        f.style.bold = i % 4 == 0;
        f.isNew = i % 5 == 0;
        f.gaps = Gaps{true, i % 2 == 0};
        words.push_back({f, since});
    }
    return words;
}

} // namespace tesk::bench
