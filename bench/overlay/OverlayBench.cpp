// One drawing pass of an overlay view over 200 words into its display list:
// syllables from the glossary entries, romanisation above, tone colours, a
// third of the words narrow enough to shrink. Core cost only: the simulated
// fonts measure in constant time.

#include "bench/overlay/TwoHundredWords.h"
#include "overlay/OverlayView.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimFonts.h"
#include "platform/sim/SimLoop.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tesk;
using tesk::bench::twoHundredWords;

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
