// The scanner on the real AT-SPI back-end, reading a GTK3 window of our own
// on a private desktop (run through desktop.sh). The window reports where GTK
// drew each character, computed from its own Pango layouts; the scan must
// find the glossary words of its readable texts at those places, with their
// styles, and must leave the editable and password fields unread.

#include "language/Glossary.h"
#include "language/Text.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/desktop/GLibLoop.h"
#include "screen/Scanner.h"
#include "tests/linux/TestProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tesk::test {
namespace {

using nlohmann::json;
using platform::ElementRef;
using platform::Rect;
using platform::linuxdesktop::AtspiAccessibility;

const char* testApp() {
    const char* path = std::getenv("TESK_A11Y_TESTAPP");
    return path ? path : "tesk-a11y-testapp";
}

Entry word(std::string en) {
    Entry e;
    e.en = std::move(en);
    e.zh = "字";
    e.py = "zi4";
    e.yue = "字";
    e.jy = "zi6";
    return e;
}

// Words of the labels and the text view, of the entries (which must not be
// read), of the button (which has no text interface, so no rectangles) and
// of the notebook's page that is not shown.
std::unique_ptr<Glossary> glossary() {
    std::vector<Entry> entries;
    for (const char* w : {"garden", "house", "river", "morning", "school", "water", "winter",
                          "tree", "bread", "window", "door", "secret", "mountain"})
        entries.push_back(word(w));
    auto g = std::make_unique<Glossary>(std::move(entries));
    g->setWords({}, {}, true);
    return g;
}

Rect rectOf(const json& r) {
    return {r.at(0).get<double>(), r.at(1).get<double>(), r.at(2).get<double>(),
            r.at(3).get<double>()};
}

Rect unite(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

bool near(const Rect& a, const Rect& b, double slack) {
    return std::fabs(a.x - b.x) <= slack && std::fabs(a.y - b.y) <= slack &&
           std::fabs(a.maxX() - b.maxX()) <= slack && std::fabs(a.maxY() - b.maxY()) <= slack;
}

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
           " x " + std::to_string(r.height) + ")";
}

// A glossary match in one of the window's readable texts, and where GTK drew it.
struct Expected {
    std::string widget;
    std::string en;
    Rect rect;
};

std::vector<Expected> expectedWords(const json& report) {
    auto g = glossary();
    std::vector<Expected> out;
    for (const json& text : report.at("texts")) {
        std::u16string s = toUtf16(text.at("text").get<std::string>());
        for (const WordMatch& m : g->find(s)) {
            Rect r;
            for (const json& c : text.at("chars")) {
                TextRange cr{c.at("location").get<int>(), c.at("length").get<int>()};
                if (cr.overlaps(m.range)) r = unite(r, rectOf(c.at("rect")));
            }
            out.push_back({text.at("name").get<std::string>(), m.entry->en, r});
        }
    }
    return out;
}

// Wraps the real back-end and notes which elements had their text read, by
// the role they reported.
struct ReadLog {
    std::set<std::string> rolesSeen;
    std::set<std::string> rolesRead;
};

class LoggedElement final : public platform::Element {
public:
    LoggedElement(ElementRef inner, std::shared_ptr<ReadLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    ElementRef focusedWindow() override { return wrap(inner_->focusedWindow()); }
    void setMessagingTimeout(double s) override { inner_->setMessagingTimeout(s); }
    std::optional<std::string> role() override {
        role_ = inner_->role();
        if (role_) log_->rolesSeen.insert(*role_);
        return role_;
    }
    std::optional<std::vector<ElementRef>> children() override {
        return wrapAll(inner_->children());
    }
    std::optional<std::vector<ElementRef>> visibleChildren() override {
        return wrapAll(inner_->visibleChildren());
    }
    std::optional<std::u16string> value() override {
        read();
        return inner_->value();
    }
    std::optional<std::u16string> title() override {
        read();
        return inner_->title();
    }
    std::optional<bool> editable() override { return inner_->editable(); }
    std::optional<Rect> frame() override { return inner_->frame(); }
    std::optional<Rect> boundsForRange(int l, int n) override {
        read();
        return inner_->boundsForRange(l, n);
    }
    std::optional<platform::AttributedText> attributedStringForRange(int l, int n) override {
        read();
        return inner_->attributedStringForRange(l, n);
    }
    void willReadRanges(const std::vector<platform::TextSpan>& spans) override {
        read();
        inner_->willReadRanges(spans);
    }

private:
    void read() { log_->rolesRead.insert(role_.value_or("(role not read)")); }
    ElementRef wrap(ElementRef e) {
        return e ? std::make_shared<LoggedElement>(std::move(e), log_) : nullptr;
    }
    std::optional<std::vector<ElementRef>> wrapAll(std::optional<std::vector<ElementRef>> list) {
        if (list)
            for (auto& e : *list)
                e = wrap(e);
        return list;
    }

    ElementRef inner_;
    std::shared_ptr<ReadLog> log_;
    std::optional<std::string> role_;
};

class LoggedAccessibility final : public platform::Accessibility {
public:
    explicit LoggedAccessibility(platform::Accessibility& inner) : inner_(inner) {}
    bool trusted() override { return inner_.trusted(); }
    void askForTrust() override { inner_.askForTrust(); }
    std::optional<platform::RunningApplication> frontmostApplication() override {
        return inner_.frontmostApplication();
    }
    ElementRef application(std::int32_t pid) override {
        return std::make_shared<LoggedElement>(inner_.application(pid), log);
    }
    std::shared_ptr<ReadLog> log = std::make_shared<ReadLog>();

private:
    platform::Accessibility& inner_;
};

// Starts the test window and waits until it is in front and readable.
class TestWindow {
public:
    // `appId` replaces the window's application id; the tree of a window
    // under another id is not waited for (it may be one that is never read).
    explicit TestWindow(AtspiAccessibility& a11y, const std::string& appId = {}) {
        std::vector<std::string> args{testApp()};
        if (!appId.empty()) args.insert(args.end(), {"--app-id", appId});
        process_ = TestProcess::start(args);
        if (!process_) return;
        // The first report comes once the window has been drawn.
        if (!process_->readLine(std::chrono::seconds(20))) return;
        // Then the window manager must make it active, and its accessible
        // must reach the registry.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            auto front = a11y.frontmostApplication();
            if (front && front->pid == process_->pid() &&
                (!appId.empty() || a11y.application(front->pid)->focusedWindow())) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A fresh report: the window manager may have moved or resized the
        // window, and GTK lays it out again a moment later (a wrapped label
        // then moves everything below it). Two equal reports in a row, 100 ms
        // apart, and the layout has settled.
        std::optional<std::string> last;
        for (int i = 0; ready_ && i < 30; ++i) {
            process_->writeLine("report");
            auto line = process_->readLine(std::chrono::seconds(10));
            ready_ = line.has_value();
            if (!line) break;
            report = json::parse(*line);
            if (line == last) break;
            last = line;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    bool ready() const { return ready_; }
    int pid() const { return process_ ? process_->pid() : 0; }
    TestProcess* process() { return process_.get(); }
    json report;

private:
    std::unique_ptr<TestProcess> process_;
    bool ready_ = false;
};

class A11yScanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        a11y_ = AtspiAccessibility::create().release();
        if (!a11y_) return;
        if (!a11y_->trusted()) a11y_->askForTrust();
        window_ = new TestWindow(*a11y_);
    }
    static void TearDownTestSuite() {
        delete window_; // stops the window's process
        window_ = nullptr;
        delete a11y_;
        a11y_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(a11y_, nullptr) << "no X display (run through desktop.sh)";
        ASSERT_TRUE(a11y_->trusted()) << "the accessibility bus does not answer";
        ASSERT_TRUE(window_ && window_->ready()) << "the test window did not come up in front";
    }
    const json& report() { return window_->report; }

    static AtspiAccessibility* a11y_;
    static TestWindow* window_;
};

AtspiAccessibility* A11yScanTest::a11y_ = nullptr;
TestWindow* A11yScanTest::window_ = nullptr;

TEST_F(A11yScanTest, FindsTheGlossaryWordsWhereGtkDrewThem) {
    auto g = glossary();
    Scanner scanner(*a11y_);
    std::vector<Found> found = scanner.scan(*g);

    ASSERT_TRUE(scanner.front.has_value());
    EXPECT_EQ(scanner.front->app, "org.tesk.A11yTestApp");
    EXPECT_EQ(scanner.front->pid, window_->pid());

    // Every match of the labels and the text view, in document order, each
    // within a few pixels of GTK's own layout. "tree" follows an emoji
    // outside the Basic Multilingual Plane, so its place is only right when
    // the back-end converts UTF-16 offsets to characters.
    std::vector<Expected> expected = expectedWords(report());
    ASSERT_EQ(expected.size(), 11u);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].widget + ": " + expected[i].en);
        EXPECT_EQ(found[i].entry.en, expected[i].en);
        EXPECT_TRUE(near(found[i].rect, expected[i].rect, 3))
            << "found " << describe(found[i].rect) << ", drawn " << describe(expected[i].rect);
        EXPECT_EQ(found[i].key, Found::keyFor(found[i].entry.en, found[i].rect));
    }
    // Only the button's "window" lacks a rectangle (no text interface); the
    // hidden page's "mountain" is not even tried, because the page reports
    // an off-screen frame and its subtree is left out.
    EXPECT_EQ(report().at("hidden"), "A mountain far away");
    EXPECT_EQ(scanner.stats.missed, 1);
    EXPECT_EQ(scanner.stats.words, int(found.size()));
}

TEST_F(A11yScanTest, LeavesTheEditableAndPasswordFieldsUnread) {
    auto g = glossary();
    LoggedAccessibility logged(*a11y_);
    Scanner scanner(logged);
    std::vector<Found> found = scanner.scan(*g);
    ASSERT_FALSE(found.empty());

    const ReadLog& log = *logged.log;
    EXPECT_TRUE(log.rolesSeen.count(platform::Role::textField));
    EXPECT_TRUE(log.rolesSeen.count(platform::Role::secureTextField));
    EXPECT_FALSE(log.rolesRead.count(platform::Role::textField));
    EXPECT_FALSE(log.rolesRead.count(platform::Role::secureTextField));
    EXPECT_TRUE(log.rolesRead.count(platform::Role::textArea)); // the read-only view is read

    for (const json& field : report().at("unread")) {
        Rect frame = rectOf(field.at("frame"));
        for (const Found& f : found) {
            EXPECT_FALSE(frame.intersects(f.rect))
                << f.entry.en << " found in the " << field.at("name").get<std::string>();
        }
    }
    for (const Found& f : found) {
        EXPECT_NE(f.entry.en, "secret");
        EXPECT_NE(f.entry.en, "door");
    }
}

TEST_F(A11yScanTest, ReadsEachLabelsStyle) {
    auto g = glossary();
    Scanner scanner(*a11y_);
    std::map<std::string, TextStyle> styles;
    for (const Found& f : scanner.scan(*g))
        styles.emplace(f.entry.en, f.style);

    // Sizes in pixels: GTK draws a point at 96 / 72 pixels on a desktop
    // that sets no resolution of its own.
    ASSERT_TRUE(styles.count("garden"));
    EXPECT_EQ(styles["garden"].size, 32.0); // the large bold title, 24 points
    EXPECT_TRUE(styles["garden"].bold);

    ASSERT_TRUE(styles.count("house"));
    EXPECT_EQ(styles["house"].size, 12.0); // 9 points
    EXPECT_FALSE(styles["house"].bold);

    ASSERT_TRUE(styles.count("school") && styles["school"].color);
    const platform::Colour& red = *styles["school"].color;
    EXPECT_NEAR(red.red, 0xC000 / 65535.0, 1e-3);
    EXPECT_NEAR(red.green, 0x1000 / 65535.0, 1e-3);
    EXPECT_NEAR(red.blue, 0x2000 / 65535.0, 1e-3);

    ASSERT_TRUE(styles.count("water"));
    EXPECT_TRUE(styles["water"].size.has_value());
    EXPECT_FALSE(styles["water"].bold);
}

TEST_F(A11yScanTest, ReadsFreshTextEveryScan) {
    auto g = glossary();
    Scanner scanner(*a11y_);
    std::size_t before = scanner.scan(*g).size();
    window_->process()->writeLine("retitle");
    ASSERT_TRUE(window_->process()->readLine(std::chrono::seconds(10)));
    std::vector<Found> after = scanner.scan(*g);
    // The title now reads "Welcome to the garden by the river".
    EXPECT_EQ(after.size(), before + 1);
    window_->process()->writeLine("restore");
    ASSERT_TRUE(window_->process()->readLine(std::chrono::seconds(10)));
    EXPECT_EQ(scanner.scan(*g).size(), before);
}

TEST_F(A11yScanTest, GivesUpOnAHungApplicationWithinTheTimeOut) {
    using Reads = AtspiAccessibility::Reads;
    for (Reads reads : {Reads::oneByOne, Reads::bulk}) {
        SCOPED_TRACE(reads == Reads::bulk ? "bulk reads" : "one call at a time");
        a11y_->setReads(reads);
        Scanner scanner(*a11y_); // sets the 0.25 s messaging time-out
        auto g = glossary();
        ASSERT_FALSE(scanner.scan(*g).empty());
        ElementRef app = a11y_->application(window_->pid());

        kill(window_->pid(), SIGSTOP);
        auto start = std::chrono::steady_clock::now();
        // The first call runs into the time-out; the others through this
        // handle give up at once.
        ElementRef window = app->focusedWindow();
        ElementRef again = app->focusedWindow();
        auto children = app->children();
        double elementSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        std::vector<Found> whileHung = scanner.scan(*g);
        double scanSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kill(window_->pid(), SIGCONT);

        EXPECT_EQ(window, nullptr);
        EXPECT_EQ(again, nullptr);
        EXPECT_FALSE(children.has_value());
        EXPECT_TRUE(whileHung.empty());
        // libatspi's own default would wait 15 s for each call. The bound
        // leaves room for a loaded machine, where the bus itself answers
        // slowly (3.2 s was seen once), and still tells the two apart.
        EXPECT_LT(elementSeconds, 7.5);
        EXPECT_LT(scanSeconds, 7.5);
        // The application answers again once it runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(scanner.scan(*g).empty());
    }
    a11y_->setReads(Reads::bulk);
}

// Scans read in the background while the main loop runs a 10 ms timer: the
// timer is never held up by a scan, neither by an ordinary read nor by an
// application that stopped answering (each scan then waits out the
// time-out). The same scans run on the loop's own thread, for comparison.
TEST_F(A11yScanTest, TheMainLoopKeepsItsPaceWhileScansRead) {
    using platform::linuxdesktop::GLibLoop;
    auto g = glossary();
    struct Run {
        double maxLate = 0; // seconds
        int late = 0;       // firings 50 ms or more late
        int scans = 0;
        std::size_t words = 0;
    };
    // Runs for `seconds`, the window hung for the second half of the time.
    auto run = [&](bool inBackground, double seconds) {
        GLibLoop loop;
        Scanner scanner(*a11y_);
        Run out;
        auto last = std::chrono::steady_clock::now();
        loop.every(0.01, 0, [&] {
            auto now = std::chrono::steady_clock::now();
            double lateBy = std::chrono::duration<double>(now - last).count() - 0.01;
            out.maxLate = std::max(out.maxLate, lateBy);
            if (lateBy >= 0.05) ++out.late;
            last = now;
        });
        std::function<void()> next = [&] {
            if (inBackground) {
                scanner.scanInBackground(
                    loop, [&] { return g.get(); },
                    [&](std::vector<Found> found) {
                        ++out.scans;
                        out.words = std::max(out.words, found.size());
                        loop.post(next);
                    });
            } else {
                out.words = std::max(out.words, scanner.scan(*g).size());
                ++out.scans;
                loop.after(0.01, next);
            }
        };
        loop.post(next);
        loop.after(seconds / 2, [&] { kill(window_->pid(), SIGSTOP); });
        loop.after(seconds, [&] {
            kill(window_->pid(), SIGCONT);
            loop.quit();
        });
        loop.run();
        loop.finishBackground();
        return out;
    };
    Run onLoop = run(false, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Run background = run(true, 2);
    std::printf("main loop's longest delay: %.1f ms with scans on it (%d scans, %d firings late "
                "by 50 ms or more), %.1f ms with scans in the background (%d scans, %d late)\n",
                onLoop.maxLate * 1000, onLoop.scans, onLoop.late, background.maxLate * 1000,
                background.scans, background.late);
    EXPECT_GE(background.scans, 2);
    EXPECT_GT(background.words, 0u);
    // Each scan of the stopped window waits out the 250 ms time-out: on the
    // loop's thread every one of them holds the timer up. In the
    // background none may be held for as long as a time-out. How often a
    // firing is 50 ms late is the machine's scheduling as much as ours: it
    // is printed above, not checked.
    EXPECT_GE(onLoop.late, 2);
    EXPECT_LT(background.maxLate, 0.2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Bulk reads must give a scan exactly what reading one call at a time
// gives: the same records (words, rectangles, styles, context), the same
// sentence texts and the same counters. Checked on our window and on
// gtk3-widget-factory, whose tree has the shapes the object cache leaves
// out (tables, children it lists late) and hidden notebook pages.
struct Reading {
    std::vector<Found> found;
    std::vector<Scanner::Text> texts;
    Scanner::Stats stats;
    std::optional<Scanner::Front> front;
};

Reading readWith(AtspiAccessibility& a11y, AtspiAccessibility::Reads reads, Glossary& g) {
    a11y.setReads(reads);
    Scanner scanner(a11y);
    scanner.collectTexts = true;
    Reading out;
    out.found = scanner.scan(g);
    out.texts = scanner.texts;
    out.stats = scanner.stats;
    out.front = scanner.front;
    a11y.setReads(AtspiAccessibility::Reads::bulk);
    return out;
}

void expectSameReading(const Reading& plain, const Reading& bulk) {
    EXPECT_EQ(bulk.front, plain.front);
    ASSERT_EQ(bulk.found.size(), plain.found.size());
    for (std::size_t i = 0; i < plain.found.size(); ++i) {
        SCOPED_TRACE(plain.found[i].key);
        EXPECT_EQ(bulk.found[i], plain.found[i]) << "bulk read " << bulk.found[i].key;
    }
    EXPECT_EQ(bulk.texts, plain.texts);
    EXPECT_EQ(bulk.stats.nodes, plain.stats.nodes);
    EXPECT_EQ(bulk.stats.words, plain.stats.words);
    EXPECT_EQ(bulk.stats.missed, plain.stats.missed);
    EXPECT_EQ(bulk.stats.texts, plain.stats.texts);
}

TEST_F(A11yScanTest, BulkReadsGiveWhatOneByOneReadsGive) {
    using Reads = AtspiAccessibility::Reads;
    auto g = glossary();
    Reading plain = readWith(*a11y_, Reads::oneByOne, *g);
    Reading bulk = readWith(*a11y_, Reads::bulk, *g);
    ASSERT_EQ(plain.found.size(), 11u);
    EXPECT_FALSE(plain.texts.empty());
    expectSameReading(plain, bulk);
}

// Last of its suite: the widget factory takes the front from our window.
TEST_F(A11yScanTest, BulkReadsGiveWhatOneByOneReadsGiveOnTheWidgetFactory) {
    const char* factory = std::getenv("TESK_WIDGET_FACTORY");
    if (!factory || !*factory) GTEST_SKIP() << "gtk3-widget-factory is not installed";
    AtspiAccessibility* a11y = a11y_;
    auto process = TestProcess::start({factory});
    ASSERT_NE(process, nullptr);
    bool ready = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        auto front = a11y->frontmostApplication();
        ready =
            front && front->pid == process->pid() && a11y->application(front->pid)->focusedWindow();
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(ready) << "the widget factory did not come up in front";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its first drawing

    // Words its first page shows: labels, buttons, menu items, cells.
    std::vector<Entry> entries;
    for (const char* w :
         {"page",   "label",        "button",   "text",   "entry",  "check",  "radio", "toggle",
          "list",   "item",         "progress", "scale",  "switch", "search", "open",  "close",
          "cancel", "help",         "about",    "file",   "edit",   "view",   "new",   "save",
          "quit",   "copy",         "paste",    "delete", "name",   "image",  "color", "font",
          "link",   "inconsistent", "title",    "cell",   "left",   "right"})
        entries.push_back(word(w));
    Glossary g(std::move(entries));
    g.setWords({}, {}, true);

    using Reads = AtspiAccessibility::Reads;
    Reading plain = readWith(*a11y, Reads::oneByOne, g);
    Reading bulk = readWith(*a11y, Reads::bulk, g);
    EXPECT_GT(plain.stats.nodes, 100);
    EXPECT_GT(plain.stats.words, 0);
    expectSameReading(plain, bulk);
    // A second bulk scan reads afresh and finds the same.
    expectSameReading(plain, readWith(*a11y, Reads::bulk, g));
}

// A password manager's window is never read, whatever the scanner is told.
TEST(A11yPasswordManager, IsNeverRead) {
    std::unique_ptr<AtspiAccessibility> a11y = AtspiAccessibility::create();
    ASSERT_NE(a11y, nullptr);
    TestWindow keepass(*a11y, "org.keepassxc.KeePassXC");
    ASSERT_TRUE(keepass.ready());
    auto front = a11y->frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->identifier, "org.keepassxc.KeePassXC");
    EXPECT_EQ(a11y->application(front->pid)->focusedWindow(), nullptr);
    EXPECT_EQ(a11y->application(front->pid)->children(), std::nullopt);
}

// On this desktop the permission is the session's accessibility switch: off,
// the process is not trusted; asking switches it on, and from then on the
// process is trusted.
TEST(A11yTrust, AskingSwitchesAccessibilityOn) {
    auto a11y = AtspiAccessibility::create();
    ASSERT_NE(a11y, nullptr) << "no X display (run through desktop.sh)";
    auto setEnabled = [](bool on) {
        const std::string command =
            std::string("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                        "--method org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled ") +
            (on ? "'<true>'" : "'<false>'") + " >/dev/null";
        return std::system(command.c_str()) == 0;
    };
    ASSERT_TRUE(setEnabled(false));
    EXPECT_FALSE(a11y->trusted());
    a11y->askForTrust();
    EXPECT_TRUE(a11y->trusted());
    setEnabled(true);
}

} // namespace
} // namespace tesk::test
