// Real scans through the AT-SPI back-end: the Scanner reading our GTK3 test
// window and gtk3-widget-factory on a private desktop, with the bundled
// glossary. Started without a desktop, the program runs itself again
// through tests/linux/desktop.sh.
//
// Each "scan" benchmark reports the wall time per scan and, as counters, the
// elements examined, microseconds per element and words found;
// "scan-one-by-one" is the same scan read one call at a time, the reference
// that the bulk reads replace. The
// "breakdown" benchmarks time every seam call by kind, so the counters show
// which share of a scan each kind of accessibility read takes; "core" is the
// rest (the walk, word finding and the records built).

#include "bench/linux/InDesktop.h"
#include "language/Glossary.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/posix/Bundle.h"
#include "screen/Scanner.h"
#include "tests/linux/Browsers.h"
#include "tests/linux/TestProcess.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tesk;
using platform::ElementRef;
using platform::linuxdesktop::AtspiAccessibility;
using Clock = std::chrono::steady_clock;

// Seconds spent in each kind of seam call during one timed run.
struct CallTimes {
    // Keyed by the kind given to `add`, which several methods can share: `value` and `title` both
    // count as "text".
    std::map<std::string, double> seconds;
    std::map<std::string, long> calls;
    // The right-hand side of the assignment is evaluated first, so the clock is read before the
    // map lookup and the bookkeeping stays out of the measured time. A kind seen for the first
    // time starts at zero.
    void add(const std::string& kind, Clock::time_point start) {
        seconds[kind] += std::chrono::duration<double>(Clock::now() - start).count();
        ++calls[kind];
    }
};

// Forwards each call to a real element and charges its duration to the shared totals. Elements
// handed out by `focusedWindow` and `children` are wrapped again, so timing follows the scanner
// down the tree. The totals are held by shared pointer and live as long as an element that writes
// to them.
class TimedElement final : public platform::Element {
public:
    TimedElement(ElementRef inner, std::shared_ptr<CallTimes> times)
        : inner_(std::move(inner)), times_(std::move(times)) {}

    // Takes the call as a function, so the clock surrounds just that call. The result is held in
    // `r` while the time is recorded, which rules out functions returning void; `willReadRanges`
    // therefore does the same steps by hand.
    template <typename F> auto timed(const char* kind, F f) {
        auto t = Clock::now();
        auto r = f();
        times_->add(kind, t);
        return r;
    }

    // The wrapper is made after the time is recorded, so its allocation counts as "core". A null
    // window stays null, since callers such as `bringUp` test for it.
    ElementRef focusedWindow() override {
        auto t = Clock::now();
        auto w = inner_->focusedWindow();
        times_->add("focusedWindow", t);
        return w ? std::make_shared<TimedElement>(w, times_) : nullptr;
    }
    // Passed on without timing, so whatever it costs falls into the "core" share.
    void setMessagingTimeout(double s) override { inner_->setMessagingTimeout(s); }
    std::optional<std::string> role() override {
        return timed("role", [&] { return inner_->role(); });
    }
    std::optional<std::vector<ElementRef>> children() override {
        // Only the inner call is timed; replacing the entries by wrappers happens afterwards. A
        // missing list is passed on as missing, which stays distinct from an empty one.
        auto list = timed("children", [&] { return inner_->children(); });
        if (list)
            for (auto& e : *list)
                e = std::make_shared<TimedElement>(e, times_);
        return list;
    }
    std::optional<std::vector<ElementRef>> visibleChildren() override {
        return timed("children", [&] { return inner_->visibleChildren(); });
    }
    std::optional<std::u16string> value() override {
        return timed("text", [&] { return inner_->value(); });
    }
    std::optional<std::u16string> title() override {
        return timed("text", [&] { return inner_->title(); });
    }
    std::optional<bool> editable() override {
        return timed("editable", [&] { return inner_->editable(); });
    }
    std::optional<platform::Rect> frame() override {
        return timed("frame", [&] { return inner_->frame(); });
    }
    std::optional<platform::Rect> boundsForRange(int l, int n) override {
        return timed("bounds", [&] { return inner_->boundsForRange(l, n); });
    }
    std::optional<platform::AttributedText> attributedStringForRange(int l, int n) override {
        return timed("style", [&] { return inner_->attributedStringForRange(l, n); });
    }
    void willReadRanges(const std::vector<platform::TextSpan>& spans) override {
        auto t = Clock::now();
        inner_->willReadRanges(spans);
        times_->add("ranges", t);
    }

private:
    ElementRef inner_;
    std::shared_ptr<CallTimes> times_;
};

// The entry point for a timed scan: `application` returns the first wrapped element, and the
// wrapping spreads from there. It keeps a reference to the real back-end, which must outlive it.
class TimedAccessibility final : public platform::Accessibility {
public:
    explicit TimedAccessibility(platform::Accessibility& inner) : inner_(inner) {}
    bool trusted() override { return inner_.trusted(); }
    void askForTrust() override { inner_.askForTrust(); }
    std::optional<platform::RunningApplication> frontmostApplication() override {
        auto t = Clock::now();
        auto a = inner_.frontmostApplication();
        times->add("frontmost", t);
        return a;
    }
    ElementRef application(std::int32_t pid) override {
        auto t = Clock::now();
        auto e = inner_.application(pid);
        times->add("application", t);
        return std::make_shared<TimedElement>(e, times);
    }
    // Public so that `breakdown` can read the totals after its loop; the elements made by
    // `application` share this same object.
    std::shared_ptr<CallTimes> times = std::make_shared<CallTimes>();

private:
    platform::Accessibility& inner_;
};

// Both are filled by `main` before a benchmark runs, and the functions below dereference them
// without a check.
std::unique_ptr<AtspiAccessibility> a11y;
std::unique_ptr<Glossary> glossary;

// The application in front for the benchmarks that follow.
struct Front {
    std::string name;
    std::unique_ptr<test::TestProcess> process;
};
// Kept between benchmarks, so the three registered in a row for one application share a single
// running process.
Front front;

bool bringUp(const std::string& name, const std::vector<std::string>& args) {
    if (front.name == name && front.process) return true;
    front.process.reset(); // stops the previous one
    // Recorded before the start is known to have worked. That is harmless to the reuse test above,
    // which also asks for a process: after a failed start the next benchmark tries again.
    front.name = name;
    front.process = test::TestProcess::start(args);
    if (!front.process) return false;
    // The application counts as up when it is the one in front by process id and also reports a
    // focused window. Both are polled every 100 ms for up to 30 seconds.
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        auto app = a11y->frontmostApplication();
        if (app && app->pid == front.process->pid() &&
            a11y->application(app->pid)->focusedWindow()) {
            // Let it finish its first layout and drawing (a browser its
            // page too).
            bool browser = name == "chromium" || name == "firefox";
            std::this_thread::sleep_for(std::chrono::milliseconds(browser ? 4000 : 500));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Dropping the process on a timeout keeps the reuse test from taking a half-started
    // application for a ready one.
    front.process.reset();
    return false;
}

// The figures come from `scanner.stats`, read after each scan and summed, then divided by the
// number of scans. Starting the application and choosing the reading mode happen before the timed
// loop.
void scan(benchmark::State& state, const std::string& name, const std::vector<std::string>& args,
          AtspiAccessibility::Reads reads) {
    if (!bringUp(name, args)) {
        state.SkipWithError(("could not bring up " + name).c_str());
        return;
    }
    a11y->setReads(reads);
    Scanner scanner(*a11y);
    double ms = 0;
    long nodes = 0, words = 0, texts = 0, missed = 0, scans = 0;
    for (auto _ : state) {
        auto found = scanner.scan(*glossary);
        benchmark::DoNotOptimize(found);
        ms += scanner.stats.ms;
        nodes += scanner.stats.nodes;
        words += scanner.stats.words;
        texts += scanner.stats.texts;
        missed += scanner.stats.missed;
        ++scans;
    }
    // `a11y` is shared by all the benchmarks, so the mode is put back; otherwise a "breakdown"
    // after "scan-one-by-one" would measure single reads.
    a11y->setReads(AtspiAccessibility::Reads::bulk);
    // Guards the divisions below, and reports an application whose tree came back empty as an
    // error instead of as a very fast scan.
    if (scans == 0 || nodes == 0) {
        state.SkipWithError("nothing scanned");
        return;
    }
    state.counters["nodes"] = double(nodes) / double(scans);
    state.counters["texts"] = double(texts) / double(scans);
    state.counters["words"] = double(words) / double(scans);
    state.counters["missed"] = double(missed) / double(scans);
    // Total time over total elements, so larger scans weigh more: 50 ms over 2,000 elements gives
    // 25 µs each.
    state.counters["us_per_node"] = ms * 1000 / double(nodes);
}

void breakdown(benchmark::State& state, const std::string& name,
               const std::vector<std::string>& args) {
    if (!bringUp(name, args)) {
        state.SkipWithError(("could not bring up " + name).c_str());
        return;
    }
    // Made anew for each run of the function, since the library may call it several times while it
    // settles the iteration count. Totals kept from an earlier call would spoil the shares.
    TimedAccessibility timed(*a11y);
    Scanner scanner(timed);
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto found = scanner.scan(*glossary);
        benchmark::DoNotOptimize(found);
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    double inCalls = 0;
    // Each kind's share is taken of the whole loop's time, while its "n_" counter is calls per
    // scan. The timed calls do not nest through the wrappers, so the seconds can be added up
    // without counting any twice.
    for (const auto& [kind, seconds] : timed.times->seconds) {
        inCalls += seconds;
        state.counters["pct_" + kind] = 100 * seconds / total;
        state.counters["n_" + kind] = double(timed.times->calls[kind]) / double(state.iterations());
    }
    // What no seam call accounts for: with 40 ms in total and 30 ms inside calls, the core's share
    // is 25 percent. The wrappers' own overhead is part of it.
    state.counters["pct_core"] = 100 * (total - inCalls) / total;
}

// A local page of about 1,000 words in 33 paragraphs under a heading, and
// a fresh browser profile, in a folder of their own.
std::string writePage(const std::string& folder) {
    static const char* words[] = {
        "the",   "water",   "garden", "house",    "river", "morning", "school", "winter", "tree",
        "bread", "window",  "door",   "mountain", "page",  "people",  "time",   "year",   "day",
        "world", "life",    "hand",   "part",     "child", "place",   "work",   "week",   "number",
        "group", "problem", "fact",   "open",     "close", "help",    "file",   "name",   "image"};
    std::string html = "<!doctype html><html><head><meta charset=utf-8><title>Words</title>"
                       "<style>body{font:16px sans-serif;margin:20px}</style></head><body>"
                       "<h1>A page of words</h1>";
    // A fixed seed gives the same page in every run, which keeps results comparable.
    unsigned seed = 7;
    int count = 0;
    // Whole paragraphs are added until the count reaches 1,000, so the page ends with between
    // 1,000 and 1,044 words.
    while (count < 1000) {
        html += "<p>";
        // One step of a linear congruential generator. Unsigned arithmetic wraps by definition,
        // and the shift drops the low bits, which repeat with short periods. The remainder of 0 to
        // 25 gives a paragraph of 20 to 45 words.
        int length = 20 + int((seed = seed * 1103515245u + 12345u) >> 16) % 26;
        for (int i = 0; i < length; ++i) {
            if (i) html += ' ';
            html += words[((seed = seed * 1103515245u + 12345u) >> 16) % std::size(words)];
        }
        html += ".</p>";
        count += length;
    }
    html += "</body></html>";
    std::string path = folder + "/words.html";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs(html.c_str(), f);
        std::fclose(f);
    }
    return path;
}

std::unique_ptr<Glossary> loadGlossary() {
    Glossary::Loaded loaded = Glossary::bundled(Bundle::module());
    if (!loaded.glossary) {
        std::fprintf(stderr, "bench-linux-a11y: %s\n", loaded.error.c_str());
        return nullptr;
    }
    loaded.glossary->setWords({}, {}, true);
    // The move is needed because a member of a local object is not moved implicitly on return, and
    // a `unique_ptr` cannot be copied.
    return std::move(loaded.glossary);
}

} // namespace

// The desktop check comes first because, outside a private desktop, success replaces this process
// and nothing set up earlier would survive. Inside one, the back-end and glossary must exist
// before the benchmarks run, and a failure of either ends the program with 1.
int main(int argc, char** argv) {
    // Without a private desktop, run again inside one.
    if (!tesk::bench::insidePrivateDesktop(argc, argv, TESK_DESKTOP_SCRIPT, 900)) return 1;
    a11y = AtspiAccessibility::create();
    if (!a11y) {
        std::fprintf(stderr, "bench-linux-a11y: no X display\n");
        return 1;
    }
    if (!a11y->trusted()) a11y->askForTrust();
    glossary = loadGlossary();
    if (!glossary) return 1;

    std::vector<std::pair<std::string, std::vector<std::string>>> apps;
#ifdef TESK_A11Y_TESTAPP
    apps.push_back({"test-window", {TESK_A11Y_TESTAPP}});
#endif
    // CMake leaves a value ending in NOTFOUND when it cannot find a program, and the application
    // is then left out.
    if (std::string(TESK_WIDGET_FACTORY).find("NOTFOUND") == std::string::npos)
        apps.push_back({"widget-factory", {TESK_WIDGET_FACTORY}});
    // Browsers, when installed, on a local page (the desktop's own
    // temporary folder goes with it).
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = std::string(runtime ? runtime : "/tmp") + "/bench-browsers";
    std::filesystem::create_directories(folder);
    std::string page = "file://" + writePage(folder);
    if (auto firefox = test::firefoxCommand(folder, page)) apps.push_back({"firefox", *firefox});
    if (auto chromium = test::chromiumCommand(folder, page))
        apps.push_back({"chromium", *chromium});
    // Registering all three benchmarks of one application together lets `bringUp` start it once;
    // grouping by benchmark kind would restart it each time.
    for (const auto& [name, args] : apps) {
        // The init-captures copy the name and arguments into each function, so it does not depend
        // on the loop's bindings when it runs later.
        benchmark::RegisterBenchmark(("scan/" + name).c_str(),
                                     [name = name, args = args](benchmark::State& s) {
                                         scan(s, name, args, AtspiAccessibility::Reads::bulk);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        // The same scan read one call at a time, the way it was read before
        // bulk reads.
        benchmark::RegisterBenchmark(("scan-one-by-one/" + name).c_str(),
                                     [name = name, args = args](benchmark::State& s) {
                                         scan(s, name, args, AtspiAccessibility::Reads::oneByOne);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(
            ("breakdown/" + name).c_str(),
            [name = name, args = args](benchmark::State& s) { breakdown(s, name, args); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Released by hand, in this order, so the application is stopped and the back-end closed
    // before `main` returns rather than during static destruction.
    front.process.reset();
    glossary.reset();
    a11y.reset();
    return 0;
}
