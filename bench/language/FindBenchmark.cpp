// Word finding over a realistic interface-text corpus, beside what merely
// tokenising the same texts costs with ICU's regular-expression engine and
// the floor of one pass that only classifies ASCII letters.

#include "UiCorpus.h"
#include "language/Glossary.h"
#include "language/Text.h"
#include "language/Words.h"
#include "platform/posix/Bundle.h"

#include <benchmark/benchmark.h>
#include <unicode/regex.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tesk;

struct Corpus {
    std::vector<std::u16string> texts;
    std::size_t units = 0;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus out;
        for (auto& t : bench::uiCorpus(1 << 20)) {
            out.texts.push_back(toUtf16(t));
            out.units += out.texts.back().size();
        }
        return out;
    }();
    return c;
}

std::unique_ptr<Glossary> loadGlossary() {
    auto loaded = Glossary::bundled(Bundle::module());
    if (!loaded.glossary) {
        std::cerr << "bench-language: " << loaded.error << "\n";
        std::exit(1);
    }
    return std::move(loaded.glossary);
}

// The learner's list: 250 glossary words spread over the glossary and 50
// own words (words the glossary has no entry for), a few of which the
// corpus holds. An own word that the glossary comes to hold would be found
// as a glossary word instead, and the list would silently hold fewer own
// words than it says: the benchmark stops rather than measure that.
std::vector<Entry> learnerWords(const Glossary& g) {
    std::vector<Entry> words;
    const auto& entries = g.entries();
    for (std::size_t i = 0; i < 250 && !entries.empty(); ++i)
        words.push_back(entries[(i * 7919) % entries.size()]);
    const char* own[] = {"flat white",   "night shift", "wi-fi",           "cookies",
                         "router",       "drafts",      "bookmarks",       "discount",
                         "customers",    "dongle",      "software update", "zoom in",
                         "zoom out",     "select all",  "mark as read",    "add to cart",
                         "buy now",      "sign out",    "date & time",     "language & region",
                         "c++",          "e-mail",      "sourdough",       "matcha latte",
                         "dim sum",      "hot pot",     "bubble tea",      "minibus",
                         "octopus card", "tram",        "ferry",           "peak",
                         "hotspot",      "wallpaper",   "playlist",        "subtitles",
                         "clipboard",    "trackpad",    "widget",          "passcode",
                         "coupon",       "refund",      "invoice",         "avatar",
                         "egg tart",     "milk tea",    "char siu",        "pineapple bun",
                         "oat milk",     "star ferry"};
    static_assert(std::size(own) == 50);
    for (const char* w : own) {
        if (g.byKey(w)) {
            std::cerr << "bench-language: \"" << w
                      << "\" is a glossary word now; choose another own word\n";
            std::exit(1);
        }
        Entry e;
        e.en = w;
        e.zh = "词";
        e.yue = "詞";
        words.push_back(e);
    }
    return words;
}

// The bundled glossary with the learner's list installed; without own
// words the list keeps only its glossary words, to show what own words cost.
std::unique_ptr<Glossary> learnerGlossary(bool ownWords) {
    auto g = loadGlossary();
    auto words = learnerWords(*g);
    if (!ownWords) words.resize(250);
    g->setWords(words, {}, false);
    return g;
}

// One pass of `find` over the corpus: the number of words found.
std::size_t findPass(Glossary& g, const Corpus& c) {
    std::size_t found = 0;
    for (auto& t : c.texts)
        found += g.find(t).size();
    return found;
}

// One pass of the floor over the corpus: the number of ASCII letters.
std::size_t floorPass(const Corpus& c) {
    std::size_t letters = 0;
    for (auto& t : c.texts) {
        for (char16_t ch : t)
            letters += ((ch | 0x20) >= u'a' && (ch | 0x20) <= u'z');
        benchmark::DoNotOptimize(letters);
    }
    return letters;
}

// Finds the words of every text; state.range(0) says whether the learner's
// list keeps its own words.
void BM_GlossaryFind(benchmark::State& state) {
    auto g = learnerGlossary(state.range(0) != 0);
    const Corpus& c = corpus();
    std::size_t found = 0;
    for (auto _ : state)
        found += findPass(*g, c);
    benchmark::DoNotOptimize(found);
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.units * 2));
    state.SetItemsProcessed(std::int64_t(state.iterations() * c.texts.size()));
    state.counters["words/text"] =
        double(found) / double(state.iterations()) / double(c.texts.size());
}
BENCHMARK(BM_GlossaryFind)->ArgName("ownWords")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_IcuWordPatternOnly(benchmark::State& state) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError pe;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
        icu::UnicodeString(false, Words::wordPattern.data(), int32_t(Words::wordPattern.size())), 0,
        pe, status));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    const Corpus& c = corpus();
    std::size_t count = 0;
    for (auto _ : state) {
        for (auto& t : c.texts) {
            icu::UnicodeString s(false, t.data(), int32_t(t.size()));
            matcher->reset(s);
            while (matcher->find(status))
                ++count;
        }
    }
    benchmark::DoNotOptimize(count);
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.units * 2));
    state.SetItemsProcessed(std::int64_t(state.iterations() * c.texts.size()));
}
BENCHMARK(BM_IcuWordPatternOnly)->Unit(benchmark::kMillisecond);

void BM_AsciiLetterFloor(benchmark::State& state) {
    const Corpus& c = corpus();
    std::size_t letters = 0;
    for (auto _ : state)
        letters += floorPass(c);
    benchmark::DoNotOptimize(letters);
    state.SetBytesProcessed(std::int64_t(state.iterations() * c.units * 2));
    state.SetItemsProcessed(std::int64_t(state.iterations() * c.texts.size()));
}
BENCHMARK(BM_AsciiLetterFloor)->Unit(benchmark::kMillisecond);

// `find` (with own words) and the floor pass for pass in turn, each pair
// timed on its own: a neighbour that slows the machine for a while slows
// both sides of a pair alike, so the ratios of the pairs scatter far less
// than the ratio of two benchmarks run one after the other. Reports the
// median ratio and the tenth and ninetieth percentiles.
void BM_FindOverFloor(benchmark::State& state) {
    auto g = learnerGlossary(true);
    const Corpus& c = corpus();
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    std::size_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sink += floorPass(c);
        const auto t1 = Clock::now();
        sink += findPass(*g, c);
        const auto t2 = Clock::now();
        ratios.push_back(std::chrono::duration<double>(t2 - t1).count() /
                         std::chrono::duration<double>(t1 - t0).count());
    }
    benchmark::DoNotOptimize(sink);
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    auto at = [&](double q) { return ratios[std::size_t(q * double(ratios.size() - 1) + 0.5)]; };
    state.counters["ratio"] = at(0.5);
    state.counters["ratio_p10"] = at(0.1);
    state.counters["ratio_p90"] = at(0.9);
}
BENCHMARK(BM_FindOverFloor)->Unit(benchmark::kMillisecond);

void BM_GlossaryLoad(benchmark::State& state) {
    for (auto _ : state) {
        auto g = loadGlossary();
        benchmark::DoNotOptimize(g.get());
    }
}
BENCHMARK(BM_GlossaryLoad)->Unit(benchmark::kMillisecond);

// Passes every run on to the usual display and, at the end, says on the
// error stream how this run's times stand against the word finder's
// targets: `find` faster than the ICU word pattern alone and within five
// times the ASCII floor, the glossary loaded in under 20 ms. A benchmark's
// time is its CPU time, the median when it is repeated; the ratios are
// taken within the run, as the times of one machine drift between runs.
// The ratio of `find` to the floor taken pass for pass is given too: it is
// the steadier of the two on a shared machine.
class TargetReport : public benchmark::BenchmarkReporter {
public:
    explicit TargetReport(benchmark::BenchmarkReporter* display) : display_(display) {}

    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double ms =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            const auto& name = run.run_name;
            Times& times = times_[name.function_name + (name.args.empty() ? "" : "/" + name.args)];
            if (run.run_type != Run::RT_Aggregate) {
                times.last = ms;
                times.lastCounters = run.counters;
            } else if (run.aggregate_name == "median") {
                times.median = ms;
                times.medianCounters = run.counters;
            }
        }
        display_->ReportRuns(runs);
    }

    void Finalize() override {
        display_->Finalize();
        const auto icu = time("BM_IcuWordPatternOnly");
        const auto floor = time("BM_AsciiLetterFloor");
        std::ostringstream out;
        out << std::fixed << std::setprecision(2);
        auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
        const std::pair<const char*, const char*> finds[] = {
            {"BM_GlossaryFind/ownWords:1", "find, glossary and own words"},
            {"BM_GlossaryFind/ownWords:0", "find, glossary words only   "}};
        for (auto [name, label] : finds) {
            const auto find = time(name);
            if (!find || (!icu && !floor)) continue;
            out << "  " << label << "  " << *find << " ms:";
            if (icu)
                out << " " << *find / *icu
                    << "x the ICU word pattern (below 1: " << verdict(*find < *icu) << ")";
            if (floor)
                out << (icu ? "," : "") << " " << *find / *floor
                    << "x the ASCII floor (at most 5: " << verdict(*find <= 5 * *floor) << ")";
            out << "\n";
        }
        if (const Times* pairs = find("BM_FindOverFloor")) {
            const auto& counters = pairs->median ? pairs->medianCounters : pairs->lastCounters;
            auto counter = [&](const char* name) {
                auto it = counters.find(name);
                return it == counters.end() ? 0.0 : double(it->second);
            };
            if (counters.count("ratio"))
                out << "  find, glossary and own words, pass for pass with the floor: "
                    << counter("ratio") << "x the ASCII floor (tenth to ninetieth percentile "
                    << counter("ratio_p10") << "-" << counter("ratio_p90")
                    << "; at most 5: " << verdict(counter("ratio") <= 5) << ")\n";
        }
        if (const auto load = time("BM_GlossaryLoad"))
            out << "  glossary load  " << *load << " ms (below 20 ms: " << verdict(*load < 20)
                << ")\n";
        if (!out.str().empty())
            GetErrorStream() << "\nTargets, from this run's times:\n" << out.str() << std::flush;
    }

private:
    // A benchmark run once has one time; one that is repeated also has
    // Google Benchmark's median of its repetitions, which is used instead.
    struct Times {
        std::optional<double> median;
        std::optional<double> last;
        benchmark::UserCounters medianCounters, lastCounters;
    };

    const Times* find(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? nullptr : &it->second;
    }

    std::optional<double> time(const std::string& name) const {
        const Times* times = find(name);
        if (!times) return std::nullopt;
        return times->median ? times->median : times->last;
    }

    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    std::map<std::string, Times> times_;
};

} // namespace

int main(int argc, char** argv) {
    // The corpus is built before anything else takes from the heap. Where
    // its texts lie moves `find`'s time against the floor's by up to 8%
    // (measured: 5.0x to 5.4x for the same build); built later, it would
    // lie wherever the glossary's loading left room, which changes with
    // something as slight as the length of the resource folder's path.
    corpus();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TargetReport report(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&report);
    benchmark::Shutdown();
    return 0;
}
