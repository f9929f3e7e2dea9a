// One drawing pass of an overlay view over 200 words into its display list:
// syllables from the glossary entries, romanisation above, tone colours, a
// third of the words narrow enough to shrink. Core cost only: the simulated
// fonts measure in constant time.

#include "overlay/OverlayView.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimFonts.h"
#include "platform/sim/SimLoop.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tesk;

Entry entry(std::string en, std::string zh, std::string py, std::string yue, std::string jy) {
    Entry e;
    e.en = std::move(en);
    e.zh = std::move(zh);
    e.py = std::move(py);
    e.yue = std::move(yue);
    e.jy = std::move(jy);
    return e;
}

std::vector<OverlayShown> twoHundredWords(double since) {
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
        f.rect = {20.0 + column * 140, 10.0 + row * 44, i % 3 == 0 ? 24.0 : 70.0, 18};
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

struct Desk {
    platform::sim::SimLoop loop;
    platform::sim::SimDisplays displays;
    platform::sim::SimFonts fonts{
        {"PingFangSC-Regular", "PingFangSC-Semibold", "PingFangHK-Regular", "PingFangHK-Semibold"}};

    std::unique_ptr<OverlayView> view(const Lang& lang) {
        auto v = std::make_unique<OverlayView>(platform::Rect{0, 0, 1440, 900},
                                               OverlayView::Context{loop, displays, fonts});
        v->screenFrame = displays.list().front().frame;
        v->lang = lang;
        v->showRoman = true;
        v->toneColours = true;
        v->words = twoHundredWords(loop.mediaTime() - 0.3);
        return v;
    }
};

// A pass while the words fade in: the view has drawn them before.
void drawPass(benchmark::State& state, const Lang& lang) {
    Desk desk;
    auto view = desk.view(lang);
    view->draw();
    std::size_t items = 0;
    for (auto _ : state) {
        auto list = view->draw();
        items = list.items.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["items"] = double(items);
    state.counters["hits"] = double(view->hits().size());
}

// The first pass of a new view: every word's syllables are made afresh.
void firstPass(benchmark::State& state, const Lang& lang) {
    Desk desk;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = desk.view(lang);
        state.ResumeTiming();
        auto list = view->draw();
        benchmark::DoNotOptimize(list);
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}

void BM_OverlayDrawPass200Mandarin(benchmark::State& state) {
    drawPass(state, Lang::mandarin());
}
void BM_OverlayDrawPass200Cantonese(benchmark::State& state) {
    drawPass(state, Lang::cantonese());
}
void BM_OverlayFirstPass200Mandarin(benchmark::State& state) {
    firstPass(state, Lang::mandarin());
}

BENCHMARK(BM_OverlayDrawPass200Mandarin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayDrawPass200Cantonese)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayFirstPass200Mandarin)->Unit(benchmark::kMicrosecond);

} // namespace
