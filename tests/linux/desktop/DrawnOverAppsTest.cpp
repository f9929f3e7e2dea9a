// The real program drawing a learner's words over applications that are not
// GTK windows of our own, on the private desktop:
// - Firefox ESR and Chromium showing a local page (no extension linked, so
//   the program reads them itself): each plate must lie within 3 pixels of
//   where the browser laid the word out. The page measures its own words
//   (client rectangles, in CSS pixels) and puts them in its title; a marker
//   fixed at the page's top-left corner, found in a picture of the screen,
//   gives the page's origin on screen and the pixels per CSS pixel.
// - An xterm and a window that draws its own text, neither of which
//   exposes anything to accessibility: their words come from pictures and
//   text recognition, and each plate must cover the word's ink (in a
//   picture of the screen taken before anything was drawn, or as the window
//   reports it).

#include "tests/linux/Browsers.h"
#include "tests/linux/TestProcess.h"
#include "tests/linux/desktop/BusPeer.h"
#include "tests/linux/desktop/DrawnCheck.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// After the others: Xlib defines plain macros such as None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tesk::test;
using namespace std::chrono_literals;

namespace {

struct XClose {
    void operator()(::Display* x) const { XCloseDisplay(x); }
};

// The display, with errors ignored: a window read here may close at any
// moment (a browser's first window, a window going away), and a read of a
// window that is gone simply finds nothing.
std::unique_ptr<::Display, XClose> openDisplay() {
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    return std::unique_ptr<::Display, XClose>(XOpenDisplay(nullptr));
}

// The window in front, 0 when none.
Window activeWindow(::Display* x) {
    Atom actual;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    Window active = 0;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_ACTIVE_WINDOW", False), 0,
                           1, False, XA_WINDOW, &actual, &format, &n, &after, &data) == Success &&
        data && n == 1 && format == 32)
        active = Window(reinterpret_cast<long*>(data)[0]);
    if (data) XFree(data);
    return active;
}

// The title of the window in front (_NET_WM_NAME), empty when none.
std::string activeTitle(::Display* x) {
    Window active = activeWindow(x);
    if (!active) return {};
    Atom actual;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(x, active, XInternAtom(x, "_NET_WM_NAME", False), 0, 65536, False,
                           XInternAtom(x, "UTF8_STRING", False), &actual, &format, &n, &after,
                           &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), n);
    if (data) XFree(data);
    return title;
}

// The program with a learner's list of these glossary words, reporting
// what it draws into `report`.
std::unique_ptr<TestProcess> startProgram(const std::vector<std::string>& words,
                                          const fs::path& report) {
    const char* tesk = std::getenv("TESK_PROGRAM");
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (!tesk || !state || !config) return nullptr;
    // A learner welcomed before: the program's window stays hidden.
    fs::create_directories(fs::path(config) / "tesk");
    std::ofstream(fs::path(config) / "tesk/settings.json") << R"({"welcomed": true})";
    json list = json::array();
    for (const auto& en : words)
        list.push_back({{"en", en}, {"zh", "字"}, {"yue", "字"}, {"py", "zì"}, {"jy", "zi6"}});
    fs::path file = fs::path(state) / "words.json";
    std::ofstream(file) << list.dump();
    fs::remove(report);
    return TestProcess::start(
        {tesk, "--learn", file.string(), "--lang", "zh", "--report-drawn", report.string()});
}

std::string logText() {
    return fileText(fs::path(std::getenv("XDG_STATE_HOME")) / "tesk/helper.log");
}

std::string describe(const Box& b) {
    char text[96];
    std::snprintf(text, sizeof text, "[%.1f, %.1f, %.1f, %.1f]", b.x, b.y, b.w, b.h);
    return text;
}

// The page: glossary words at several sizes and in several kinds of
// element, a marker at the viewport's top-left corner, and a script that
// puts the words' client rectangles (in page order) and the device pixel
// ratio into the title once the page is laid out. Only numbers go into the
// title, so that the title itself holds no glossary word.
constexpr const char* pageWords[] = {"garden", "river", "bread", "mountain"};
const std::map<std::string, double> pageSizes{
    {"garden", 24}, {"river", 13}, {"bread", 13}, {"mountain", 16}};
constexpr const char* page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>loading</title>
<style>
html, body { margin: 0; background: #fff; color: #000; }
body { font: 13px "DejaVu Sans", sans-serif; padding: 60px 40px; }
#mark { position: fixed; left: 0; top: 0; width: 20px; height: 20px; background: #f0f; }
h1 { font-size: 24px; margin: 0 0 16px; }
a { color: #00c; }
td { font-size: 16px; padding: 4px 10px; border: 1px solid #888; }
</style></head><body>
<div id="mark"></div>
<h1>Welcome to the garden</h1>
<p>We walked along the river until noon.</p>
<p>Then we had some <a href="#">bread</a> and tea.</p>
<table><tr><td>A tall mountain</td><td>and a lake</td></tr></table>
<script>
function rectOf(word) {
  const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walk.nextNode(); node; node = walk.nextNode()) {
    const at = node.data.search(new RegExp("\\b" + word + "\\b"));
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(node, at);
    range.setEnd(node, at + word.length);
    const r = range.getBoundingClientRect();
    return [r.x, r.y, r.width, r.height].map(v => Math.round(v * 10) / 10);
  }
  return null;
}
addEventListener("load", () => requestAnimationFrame(() => setTimeout(() => {
  const words = ["garden", "river", "bread", "mountain"];
  document.title = "rects " + JSON.stringify([devicePixelRatio, words.map(rectOf)]);
}, 200)));
</script>
</body></html>
)";

// The visible part of the page's marker on screen; absent when the picture
// holds none.
std::optional<Box> markerOf(const ScreenPicture& picture) {
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.at(x, y) == 0xff00ff) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return std::nullopt;
    return Box{double(left), double(top), double(right - left + 1), double(bottom - top + 1)};
}

class DrawnOverBrowsers : public ::testing::TestWithParam<std::string> {};

TEST_P(DrawnOverBrowsers, PlatesLieWithinThreePixelsOfThePagesWords) {
    const std::string name = GetParam();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* state = std::getenv("XDG_STATE_HOME");
    ASSERT_TRUE(runtime && state && std::getenv("TESK_PROGRAM"));
    const std::string folder = std::string(runtime) + "/browser-" + name;
    fs::create_directories(folder);
    const std::string pageFile = folder + "/page.html";
    std::ofstream(pageFile) << page;
    auto command = name == "firefox" ? firefoxCommand(folder, "file://" + pageFile, 1000, 760)
                                     : chromiumCommand(folder, "file://" + pageFile, 1000, 760);
    if (!command) GTEST_SKIP() << name << " is not installed";
    ASSERT_TRUE(spinUntil([] { return gdbusA11y(true); }, 10)) << "no accessibility bus";

    auto display = openDisplay();
    ASSERT_NE(display, nullptr);
    ::Display* x = display.get();
    auto browser = TestProcess::start(*command);
    ASSERT_TRUE(browser);
    // The page in front has measured its words.
    std::string title;
    ASSERT_TRUE(spinUntil(
        [&] {
            title = activeTitle(x);
            return activePid(x) == browser->pid() && title.rfind("rects ", 0) == 0;
        },
        60))
        << name << " did not show the page in front; title \"" << activeTitle(x) << "\"";
    // The title runs on past the page's own (" - Chromium"): the JSON ends
    // at its last bracket.
    json measured = json::parse(title.substr(6, title.rfind(']') - 5), nullptr, false);
    ASSERT_TRUE(measured.is_array() && measured.size() == 2) << title;
    const double ratio = measured[0].get<double>();
    for (std::size_t i = 0; i < std::size(pageWords); ++i)
        ASSERT_TRUE(measured[1][i].is_array()) << pageWords[i] << " not measured: " << title;
    // Where the page's words are on screen now: the page's corner from the
    // marker. The browser's own bars may cover the page's first rows
    // (Chromium's bar about its command line covers seven), so the marker's
    // bottom-right corner gives the page's origin. Found again while the
    // plates are awaited, in case a bar comes or goes and moves the page.
    std::map<std::string, Box> words;
    auto place = [&] {
        auto marker = markerOf(ScreenPicture::take(x));
        if (!marker || std::fabs(marker->w - 20 * ratio) > 1) return false;
        const double originX = marker->x + marker->w - 20 * ratio,
                     originY = marker->y + marker->h - 20 * ratio;
        for (std::size_t i = 0; i < std::size(pageWords); ++i) {
            Box css = boxOf(measured[1][i]);
            words[pageWords[i]] = {originX + css.x * ratio, originY + css.y * ratio, css.w * ratio,
                                   css.h * ratio};
        }
        return true;
    };
    ASSERT_TRUE(spinUntil(place, 10)) << "no marker of " << 20 * ratio << " px on screen";

    fs::path reportFile = fs::path(state) / ("drawn-" + name + ".json");
    auto program = startProgram({std::begin(pageWords), std::end(pageWords)}, reportFile);
    ASSERT_TRUE(program);
    json report;
    bool all = spinUntil(
        [&] {
            report = readJson(reportFile);
            place();
            for (auto& [en, word] : words)
                if (plateNear(report, en, word).is_null()) return false;
            return true;
        },
        45);
    // Each word's plate against where the page laid the word out.
    auto drawn = drawnWords(report);
    for (auto& [en, word] : words) {
        std::string plate = drawn.count(en) ? describe(boxOf(drawn[en]["plate"])) : "none";
        EXPECT_FALSE(plateNear(report, en, word).is_null())
            << name << ": " << en << " laid out at " << describe(word) << ", plate " << plate;
        if (!drawn.count(en)) continue;
        // The characters take the page's font size in screen pixels (the
        // browsers report points, three quarters of a CSS pixel).
        const double size = drawn[en]["size"].get<double>(), css = pageSizes.at(en) * ratio;
        EXPECT_NEAR(size, css, 0.1 * css) << name << ": " << en << " drawn at " << size;
        std::printf("%s: %s off by %.1f px, characters at %.2f px for %.0f px text\n", name.c_str(),
                    en.c_str(), edgeDistance(boxOf(drawn[en]["plate"]), word), size, css);
    }
    if (!all) ADD_FAILURE() << report << "\n" << logText();

    // Firefox's extension links through the browser's host mode: from then
    // on the browser draws its own words and the program leaves its windows.
    if (name != "firefox" || !all) return;
    const char* fakeBrowser = std::getenv("TESK_FAKE_BROWSER");
    const char* extension = std::getenv("TESK_FIREFOX_EXTENSION");
    ASSERT_TRUE(fakeBrowser && extension);
    fs::path host = fs::path(state) / "Firefox" / "browser";
    fs::create_directories(host.parent_path());
    fs::copy_file(fakeBrowser, host, fs::copy_options::overwrite_existing);
    fs::permissions(host, fs::perms::owner_all);
    const std::string message = R"({"type":"extension","browser":"firefox"})";
    const auto n = static_cast<std::uint32_t>(message.size());
    fs::path in = fs::path(state) / "host-in", out = fs::path(state) / "host-out";
    std::ofstream(in, std::ios::binary)
        << std::string{char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff),
                       char((n >> 24) & 0xff)}
        << message;
    // Firefox starts a host with its manifest's path and the extension's
    // identifier.
    std::string hostCommand = "'" + host.string() + "' '" + std::getenv("TESK_PROGRAM") +
                              "' manifest.json '" + extension + "' < '" + in.string() + "' > '" +
                              out.string() + "'";
    ASSERT_EQ(std::system(hostCommand.c_str()), 0) << hostCommand;
    EXPECT_NE(fileText(out).find(R"("ok":true)"), std::string::npos) << fileText(out);
    EXPECT_TRUE(spinUntil(
        [&] {
            report = readJson(reportFile);
            return report.is_object() && report["words"].empty();
        },
        10))
        << "still drawn over the browser with its extension linked: " << report;
    EXPECT_EQ(activePid(x), browser->pid());
}

INSTANTIATE_TEST_SUITE_P(Browsers, DrawnOverBrowsers, ::testing::Values("firefox", "chromium"),
                         [](const auto& param) { return param.param; });

// The words' ink boxes inside `area`, line by line from the top: lines are
// runs of rows with ink, words runs of columns with ink separated by gaps of
// at least `gap` pixels.
std::vector<std::vector<Box>> inkWords(const ScreenPicture& picture, const Box& area, int gap) {
    const int left = int(area.x), top = int(area.y), right = int(area.x + area.w),
              bottom = int(area.y + area.h);
    auto rowHasInk = [&](int y) {
        for (int x = left; x < right; ++x)
            if (picture.ink(x, y)) return true;
        return false;
    };
    std::vector<std::vector<Box>> lines;
    for (int y = top; y < bottom;) {
        if (!rowHasInk(y)) {
            ++y;
            continue;
        }
        int y1 = y;
        while (y1 < bottom && rowHasInk(y1))
            ++y1;
        std::vector<Box> line;
        int start = -1, last = -1;
        for (int x = left; x <= right; ++x) {
            bool ink = false;
            for (int yy = y; yy < y1 && !ink && x < right; ++yy)
                ink = picture.ink(x, yy);
            if (ink) {
                if (start < 0) start = x;
                last = x;
            } else if (start >= 0 && (x - last > gap || x == right)) {
                int inkTop = y1, inkBottom = y;
                for (int xx = start; xx <= last; ++xx)
                    for (int yy = y; yy < y1; ++yy)
                        if (picture.ink(xx, yy)) {
                            inkTop = std::min(inkTop, yy);
                            inkBottom = std::max(inkBottom, yy);
                        }
                line.push_back({double(start), double(inkTop), double(last - start + 1),
                                double(inkBottom - inkTop + 1)});
                start = -1;
            }
        }
        lines.push_back(line);
        y = y1;
    }
    return lines;
}

// The share of `ink` that `plate` covers.
double covered(const Box& plate, const Box& ink) {
    double w = std::min(plate.x + plate.w, ink.x + ink.w) - std::max(plate.x, ink.x);
    double h = std::min(plate.y + plate.h, ink.y + ink.h) - std::max(plate.y, ink.y);
    return w > 0 && h > 0 ? w * h / (ink.w * ink.h) : 0;
}

// The words of `ink`, for the learner's list.
std::vector<std::string> wordsOf(const std::map<std::string, Box>& ink) {
    std::vector<std::string> words;
    for (const auto& [en, box] : ink)
        words.push_back(en);
    return words;
}

// Expects each word's plate in the program's report to cover the word's
// ink, no edge more than 4 pixels off, within the time it takes the program
// to decide that the window has too little text and read its picture.
void expectPlatesOverInk(const std::string& name, std::map<std::string, Box> ink,
                         const fs::path& reportFile) {
    const auto start = std::chrono::steady_clock::now();
    json report;
    auto over = [&](const std::string& en) {
        auto drawn = drawnWords(report);
        if (!drawn.count(en)) return false;
        Box plate = boxOf(drawn[en]["plate"]);
        return covered(plate, ink[en]) > 0.8 && edgeDistance(plate, ink[en]) <= 4;
    };
    bool all = spinUntil(
        [&] {
            report = readJson(reportFile);
            for (auto& [en, box] : ink)
                if (!over(en)) return false;
            return true;
        },
        60);
    if (all)
        std::printf(
            "%s: every word's plate over its ink %.2f s after the wait began\n", name.c_str(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    EXPECT_FALSE(report.value("app", "").empty()) << report;
    for (auto& [en, box] : ink) {
        auto drawn = drawnWords(report);
        std::string plate = drawn.count(en) ? describe(boxOf(drawn[en]["plate"])) : "none";
        EXPECT_TRUE(over(en)) << name << ": " << en << "'s ink at " << describe(box) << ", plate "
                              << plate;
        if (drawn.count(en))
            std::printf("%s: %s plate %s over ink %s\n", name.c_str(), en.c_str(), plate.c_str(),
                        describe(box).c_str());
    }
    if (!all) ADD_FAILURE() << report << "\n" << logText();
}

TEST(DrawnFromPictures, WordsOfAnXtermAreDrawnOverTheirInk) {
    ASSERT_TRUE(std::getenv("TESK_PROGRAM"));
    ASSERT_TRUE(spinUntil([] { return gdbusA11y(true); }, 10)) << "no accessibility bus";
    auto display = openDisplay();
    ASSERT_NE(display, nullptr);
    ::Display* x = display.get();

    auto xterm = TestProcess::start(
        {"xterm", "-bg", "white", "-fg", "black", "-fa", "DejaVu Sans Mono", "-fs", "14",
         "-geometry", "50x5+150+300", "-e", "sh", "-c",
         "echo Remember to water the garden; echo before the evening news; exec sleep 600"});
    ASSERT_TRUE(xterm);
    ASSERT_TRUE(spinUntil([&] { return activePid(x) == xterm->pid(); }, 20))
        << "the xterm did not come to the front";
    spinUntil([] { return false; }, 0.5);
    // The xterm's own window, on screen.
    Window active = activeWindow(x);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(x, active, &attributes));
    int ax = 0, ay = 0;
    Window child;
    XTranslateCoordinates(x, active, DefaultRootWindow(x), 0, 0, &ax, &ay, &child);
    ScreenPicture picture = ScreenPicture::take(x);
    auto lines = inkWords(
        picture, {double(ax), double(ay), double(attributes.width), double(attributes.height)}, 5);
    // The two lines of text (the cursor's block is on the third).
    ASSERT_GE(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), 5u) << "Remember to water the garden";
    ASSERT_EQ(lines[1].size(), 4u) << "before the evening news";
    std::map<std::string, Box> ink{{"water", lines[0][2]},
                                   {"garden", lines[0][4]},
                                   {"evening", lines[1][2]},
                                   {"news", lines[1][3]}};

    fs::path reportFile = fs::path(std::getenv("XDG_STATE_HOME")) / "drawn-xterm.json";
    auto program = startProgram(wordsOf(ink), reportFile);
    ASSERT_TRUE(program);
    expectPlatesOverInk("xterm", ink, reportFile);
}

// A window of our own test program in front, drawing these lines; `args`
// go before its colour. Absent (with a failure) when it does not come up.
std::unique_ptr<TestProcess> showTextWindow(::Display* x, std::vector<std::string> args,
                                            std::map<std::string, Box>& ink) {
    const char* textWindow = std::getenv("TESK_TEXT_WINDOW");
    if (!textWindow) return nullptr;
    args.insert(args.begin(), textWindow);
    args.insert(args.end(), {"f4efe0", "Remember to water the garden", "before the evening news"});
    auto window = TestProcess::start(args);
    // Known by its window, which may carry no process identifier.
    std::optional<std::string> where;
    json reported;
    auto ask = [&] {
        window->writeLine("where");
        where = window->readLine(5s);
        reported = where ? json::parse(*where, nullptr, false) : json();
        return reported.is_object() && reported["window"].is_number();
    };
    if (!window || window->readLine(20s) != "ready" || !ask() ||
        !spinUntil([&] { return activeWindow(x) == reported["window"].get<Window>(); }, 20)) {
        ADD_FAILURE() << "the text window did not come to the front";
        return nullptr;
    }
    if (!ask()) return nullptr;
    ink.clear();
    if (!reported.is_object() || !reported["words"].is_array()) return nullptr;
    for (auto& w : reported["words"]) {
        std::string en = w["text"];
        if (en == "water" || en == "garden" || en == "evening" || en == "news")
            ink[en] = {w["x"].get<double>(), w["y"].get<double>(), w["width"].get<double>(),
                       w["height"].get<double>()};
    }
    return window;
}

// A password manager's window is never read, not even from its picture
// when it exposes nothing; the window of another program that comes to the
// front afterwards is, which shows that the program was reading all along.
TEST(DrawnFromPictures, APasswordManagersWindowIsNeverReadButTheNextWindowIs) {
    ASSERT_TRUE(std::getenv("TESK_TEXT_WINDOW") && std::getenv("TESK_PROGRAM"));
    ASSERT_TRUE(spinUntil([] { return gdbusA11y(true); }, 10)) << "no accessibility bus";
    auto display = openDisplay();
    ASSERT_NE(display, nullptr);
    std::map<std::string, Box> ink;
    auto vault = showTextWindow(display.get(), {"--pid", "--class", "KeePassXC"}, ink);
    ASSERT_TRUE(vault);
    ASSERT_EQ(ink.size(), 4u);

    fs::path reportFile = fs::path(std::getenv("XDG_STATE_HOME")) / "drawn-text-window.json";
    auto program = startProgram(wordsOf(ink), reportFile);
    ASSERT_TRUE(program);
    // Twice the time an ordinary window's words take to be drawn.
    json report;
    EXPECT_FALSE(spinUntil(
        [&] {
            report = readJson(reportFile);
            return !drawnWords(report).empty();
        },
        6))
        << "drawn over a password manager: " << report;

    auto window = showTextWindow(display.get(), {"--pid"}, ink);
    ASSERT_TRUE(window);
    ASSERT_EQ(ink.size(), 4u);
    expectPlatesOverInk("text-window", ink, reportFile);
}

// A plain Xlib window without _NET_WM_PID: the program in front is found
// through the X server's record of who created the window.
TEST(DrawnFromPictures, AWindowWithoutItsProcessIdIsDrawnOver) {
    ASSERT_TRUE(std::getenv("TESK_TEXT_WINDOW") && std::getenv("TESK_PROGRAM"));
    ASSERT_TRUE(spinUntil([] { return gdbusA11y(true); }, 10)) << "no accessibility bus";
    auto display = openDisplay();
    ASSERT_NE(display, nullptr);
    std::map<std::string, Box> ink;
    auto window = showTextWindow(display.get(), {}, ink);
    ASSERT_TRUE(window);
    ASSERT_EQ(ink.size(), 4u);
    ASSERT_EQ(activePid(display.get()), 0) << "the window carries _NET_WM_PID";

    fs::path reportFile = fs::path(std::getenv("XDG_STATE_HOME")) / "drawn-no-pid.json";
    auto program = startProgram(wordsOf(ink), reportFile);
    ASSERT_TRUE(program);
    expectPlatesOverInk("window without _NET_WM_PID", ink, reportFile);
}

} // namespace
