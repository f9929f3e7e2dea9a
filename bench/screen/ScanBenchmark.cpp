// One scan of a simulated window of 4,000 elements with ordinary interface
// and document text, against the bundled glossary. The simulated desktop
// answers every accessibility read at once, so the figure is the core's own
// cost: the walk, the glossary's word finding and sense pass, the bounds
// checks and the records built.

#include "language/Glossary.h"
#include "platform/posix/Bundle.h"
#include "platform/sim/SimAccessibility.h"
#include "screen/Scanner.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using namespace tesk;
using platform::Rect;
using platform::sim::SimNode;
using platform::sim::SimNodeRef;

// Texts of the kinds a mail client, a document and a settings window show.
constexpr std::array<const char16_t*, 32> texts{
    u"Inbox",
    u"Reply to all",
    u"Move to folder",
    u"Thanks for sending the report so quickly.",
    u"Can we meet on Tuesday afternoon to talk about the new plan?",
    u"The weather was warm and the children played in the garden until dark.",
    u"Settings",
    u"Show notifications on the lock screen",
    u"Open the file in a new window",
    u"She said that the train would leave at seven, but it was late again.",
    u"Read more",
    u"Search",
    u"Last edited 5 minutes ago by Sam",
    u"I would like to book a table for four people tonight.",
    u"The company opened a small office near the river last year.",
    u"Download",
    u"Cancel",
    u"Are you sure you want to close this document without saving?",
    u"My brother works at the hospital and comes home very late.",
    u"Name",
    u"Date modified",
    u"Size",
    u"Kind",
    u"We will have dinner with our friends after the game on Saturday.",
    u"Learn how to change your password and keep your account safe.",
    u"Today",
    u"Yesterday",
    u"This morning the sky was clear, so we walked to the old bridge by the water.",
    u"Add to cart",
    u"Free shipping on orders over fifty dollars",
    u"The teacher asked every student to write a short story about their family.",
    u"Help",
};

constexpr const char* roles[] = {"AXStaticText", "AXStaticText", "AXStaticText", "AXCell",
                                 "AXButton",     "AXLink",       "AXStaticText", "AXHeading",
                                 "AXMenuItem",   "AXTextField"};

// A window of `count` elements: rows (groups) of nine text elements.
SimNodeRef window(int count) {
    auto win = SimNode::make("AXWindow", Rect{0, 0, 1400, 900});
    int made = 1, index = 0;
    double y = 10;
    while (made < count) {
        auto row = win->add(SimNode::make("AXGroup", Rect{0, y, 1400, 18}));
        ++made;
        double x = 10;
        for (int i = 0; i < 9 && made < count; ++i, ++made, ++index) {
            std::u16string text = texts[std::size_t(index) % texts.size()];
            auto node = row->add(SimNode::text(roles[std::size_t(index) % std::size(roles)], text,
                                               Rect{x, y, 7.0 * double(text.size()), 16}));
            node->advance = 7;
            node->font = platform::FontAttributes{13.0, "Helvetica", "Helvetica"};
            node->foreground = platform::Colour{0.1, 0.1, 0.1, 1};
            x += 150;
        }
        y = y > 880 ? 10 : y + 2; // rows overlap; every one stays inside the window
    }
    return win;
}

// Scans the window as the front window of the application `identifier`.
void scanFourThousandElements(benchmark::State& state, const char* identifier) {
    auto loaded = Glossary::bundled(Bundle::module());
    if (!loaded.glossary) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    Glossary& glossary = *loaded.glossary;
    glossary.setWords({}, {}, true);

    platform::sim::SimAccessibility ax;
    ax.addApplication({identifier, 4242, window(4000), true});
    ax.setFrontmost(4242);
    Scanner scanner(ax, 1);
    scanner.collectTexts = true;

    std::size_t words = 0;
    for (auto _ : state) {
        auto found = scanner.scan(glossary);
        words = found.size();
        benchmark::DoNotOptimize(found.data());
        // The controller takes the page's questions after every scan.
        glossary.pending.clear();
    }
    state.counters["nodes"] = scanner.stats.nodes;
    state.counters["words"] = double(words);
    state.counters["texts"] = scanner.stats.texts;
    state.counters["missed"] = scanner.stats.missed;
}

// A mail client: a private application, so the scan takes no sentences or
// texts and the glossary asks nothing.
void BM_ScanFourThousandElements(benchmark::State& state) {
    scanFourThousandElements(state, "com.example.mail");
}
BENCHMARK(BM_ScanFourThousandElements)->Unit(benchmark::kMillisecond);

// The same window in an application that is not private: every record also
// carries its sentence, the scanner collects texts and the glossary may ask.
void BM_ScanFourThousandElementsWithSentences(benchmark::State& state) {
    scanFourThousandElements(state, "com.example.notes");
}
BENCHMARK(BM_ScanFourThousandElementsWithSentences)->Unit(benchmark::kMillisecond);

// For comparison: the glossary's share of a scan, finding the words of the
// same texts that the scan above hands to it.
void BM_GlossaryShareOfTheScan(benchmark::State& state) {
    auto loaded = Glossary::bundled(Bundle::module());
    if (!loaded.glossary) {
        state.SkipWithError(loaded.error.c_str());
        return;
    }
    Glossary& glossary = *loaded.glossary;
    glossary.setWords({}, {}, true);
    // The texts the scan reads: the window's elements but its rows and text
    // fields, in the same order.
    std::vector<std::u16string> read;
    for (int index = 0, made = 1; made < 4000; ++made) {
        if ((made - 1) % 10 == 0) continue; // a row
        if (std::string_view(roles[std::size_t(index) % std::size(roles)]) != "AXTextField")
            read.push_back(texts[std::size_t(index) % texts.size()]);
        ++index;
    }
    for (auto _ : state) {
        std::size_t n = 0;
        for (const auto& text : read) {
            auto matches = glossary.find(text);
            auto unread = glossary.unreadable(text, matches);
            n += matches.size() + unread.size();
        }
        benchmark::DoNotOptimize(n);
        glossary.pending.clear();
    }
    state.counters["texts"] = double(read.size());
}
BENCHMARK(BM_GlossaryShareOfTheScan)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
