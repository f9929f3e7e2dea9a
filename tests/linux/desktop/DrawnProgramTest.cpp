// The real program drawing over a real application, on the private desktop:
// a learner's word list goes in through the page (`tesk --learn`), and the
// program's report of what it drew (`--report-drawn`) is checked against
// where the GTK test window says it drew its English words. Then the
// window's text changes and the plates follow; pausing from the tray clears
// the overlay and resuming brings it back; a click on a plate opens that
// word in the page. Prints how long the first plates and a change took.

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
#include <map>
#include <memory>
#include <sstream>
#include <vector>

// After the others: Xlib defines plain macros such as None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tesk::test;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Where the test window drew each word: the union of its characters'
// rectangles, by the word (its first occurrence in each text).
std::map<std::string, Box> wordsOf(const json& report) {
    std::map<std::string, Box> out;
    for (auto& text : report["texts"]) {
        std::string s = text["text"];
        auto& chars = text["chars"];
        std::size_t start = 0;
        while (start < s.size()) {
            std::size_t end = s.find_first_of(" .,", start);
            if (end == std::string::npos) end = s.size();
            // Only ASCII words are looked up, so byte offsets are the
            // characters' offsets up to the first non-ASCII character.
            std::string word = s.substr(start, end - start);
            bool ascii = true;
            for (std::size_t i = 0; i < end; ++i)
                ascii = ascii && static_cast<unsigned char>(s[i]) < 0x80;
            if (ascii && !word.empty() && end <= chars.size() && !out.count(word)) {
                Box first = boxOf(chars[start]["rect"]), last = boxOf(chars[end - 1]["rect"]);
                out[word] = {first.x, first.y, last.x + last.w - first.x, first.h};
            }
            start = end + 1;
        }
    }
    return out;
}

// The tray menu as a panel reads it: the id of the top-level item with a label.
int menuItem(BusPeer& panel, const std::string& name, const std::string& path,
             const std::string& label) {
    GVariant* r = panel.call(name, path, "com.canonical.dbusmenu", "GetLayout",
                             g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!r) return -1;
    int found = -1;
    GVariant* root = g_variant_get_child_value(r, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    GVariantIter it;
    g_variant_iter_init(&it, children);
    GVariant* child;
    while (g_variant_iter_next(&it, "v", &child)) {
        gint32 id = 0;
        GVariant* props = nullptr;
        GVariant* sub = nullptr;
        g_variant_get(child, "(i@a{sv}@av)", &id, &props, &sub);
        const gchar* text = nullptr;
        if (g_variant_lookup(props, "label", "&s", &text) && label == text) found = id;
        g_variant_unref(props);
        g_variant_unref(sub);
        g_variant_unref(child);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(r);
    return found;
}

// Clicks the tray menu's item with this label, as a panel does: the item's
// menu path, its id from the layout, then the "clicked" event.
bool clickMenu(BusPeer& panel, const std::string& name, const std::string& itemPath,
               const std::string& label) {
    std::string path;
    int id = -1;
    auto find = [&] {
        GVariant* r = panel.call(name, itemPath, "org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
        if (!r) return false;
        GVariant* value;
        g_variant_get(r, "(v)", &value);
        path = g_variant_get_string(value, nullptr);
        g_variant_unref(value);
        g_variant_unref(r);
        return (id = menuItem(panel, name, path, label)) >= 0;
    };
    // The menu is built again whenever what it shows changes, with new ids:
    // an id read a moment ago may be gone, so the two steps are tried again.
    return spinUntil(
        [&] {
            if (!find()) return false;
            GVariant* r =
                panel.call(name, path, "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
            if (r) g_variant_unref(r);
            return r != nullptr;
        },
        15);
}

TEST(DrawnProgram, TheLearnersWordsAreDrawnOverARealApplicationAndFollowIt) {
    const char* tesk = std::getenv("TESK_PROGRAM");
    const char* testApp = std::getenv("TESK_A11Y_TESTAPP");
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(tesk && testApp && state && config);
    fs::path log = fs::path(state) / "tesk/helper.log";
    fs::path reportFile = fs::path(state) / "drawn.json";
    ASSERT_TRUE(spinUntil([] { return gdbusA11y(true); }, 10)) << "no accessibility bus";

    std::unique_ptr<::Display, int (*)(::Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_NE(display, nullptr);
    ::Display* x = display.get();

    BusPeer watcher, panel;
    std::string itemName, itemPath;
    ASSERT_TRUE(tesk::test::serveStatusNotifierWatcher(watcher, itemName, itemPath));

    auto app = TestProcess::start({testApp});
    ASSERT_TRUE(app);
    auto line = app->readLine(20s);
    ASSERT_TRUE(line) << "the test window did not report";
    auto english = wordsOf(json::parse(*line));

    // A learner welcomed before, whose list holds words of the window and
    // one that is not there.
    fs::create_directories(fs::path(config) / "tesk");
    std::ofstream(fs::path(config) / "tesk/settings.json") << R"({"welcomed": true})";
    fs::path list = fs::path(state) / "words.json";
    std::ofstream(list) << R"([
        {"en": "garden", "zh": "花园", "yue": "花園", "py": "huāyuán", "jy": "faa1 jyun4", "isNew": true},
        {"en": "river", "zh": "河", "yue": "河", "py": "hé", "jy": "ho4"},
        {"en": "bread", "zh": "面包", "yue": "麵包", "py": "miànbāo", "jy": "min6 baau1"},
        {"en": "mountain", "zh": "山", "yue": "山", "py": "shān", "jy": "saan1"}])";

    auto started = Clock::now();
    auto program = TestProcess::start(
        {tesk, "--learn", list.string(), "--lang", "zh", "--report-drawn", reportFile.string()});
    ASSERT_TRUE(program);
    json report;
    ASSERT_TRUE(spinUntil(
        [&] {
            report = readJson(reportFile);
            return drawnWords(report).size() >= 3;
        },
        30))
        << fileText(reportFile) << "\n"
        << fileText(log);
    double firstPlates = secondsSince(started);

    // Each word's plate lies over the English word as the window drew it.
    // The window is asked again where its words are now (the window
    // manager may have moved it after its first report), and the plates
    // may still be on their way to a moved window.
    auto fresh = [&] {
        if (!app->writeLine("report")) return false;
        auto now = app->readLine(5s);
        if (!now) return false;
        english = wordsOf(json::parse(*now));
        report = readJson(reportFile);
        for (const char* en : {"garden", "river", "bread"})
            if (!english.count(en) || plateNear(report, en, english[en]).is_null()) return false;
        return true;
    };
    spinUntil(fresh, 10);
    EXPECT_EQ(report["app"], "org.tesk.A11yTestApp");
    std::map<std::string, std::string> chars{
        {"garden", "花园"}, {"river", "河"}, {"bread", "面包"}};
    std::map<std::string, double> sizes;
    for (auto& [en, expected] : chars) {
        ASSERT_TRUE(english.count(en)) << en;
        Box word = english[en];
        json drawn = plateNear(report, en, word);
        ASSERT_FALSE(drawn.is_null())
            << en << " not drawn over the window's word at " << word.x << "," << word.y << " "
            << word.w << "x" << word.h << ": " << report << "\n"
            << fileText(log);
        Box plate = boxOf(drawn["plate"]);
        EXPECT_NEAR(plate.w, word.w, 3) << en;
        EXPECT_NEAR(plate.h, word.h, 3) << en;
        EXPECT_EQ(drawn["chars"], expected) << en;
        // The characters take the English text's size: within the line's
        // height and not far below it.
        double size = sizes[en] = drawn["size"].get<double>();
        EXPECT_GT(size, 0.5 * word.h) << en << " " << size << " for a line of " << word.h;
        EXPECT_LE(size, 1.05 * word.h) << en << " " << size << " for a line of " << word.h;
    }
    EXPECT_TRUE(drawnWords(report).count("mountain") == 0); // on a page that is not shown
    // The 24-point title's word is drawn larger than the 9-point line's.
    EXPECT_GT(sizes["garden"], 1.8 * sizes["river"]);

    // The title changes: "river" appears in it too, and gets its plate.
    auto changed = Clock::now();
    ASSERT_TRUE(app->writeLine("retitle"));
    ASSERT_TRUE(app->readLine(5s));
    // The report that answers the change itself comes before GTK has laid
    // the label out again: ask again once it has.
    spinUntil([] { return false; }, 0.3);
    ASSERT_TRUE(app->writeLine("report"));
    auto after = app->readLine(5s);
    ASSERT_TRUE(after);
    auto title = json::parse(*after)["texts"][0];
    ASSERT_EQ(title["text"], "Welcome to the garden by the river");
    Box titleRiver = wordsOf(json{{"texts", json::array({title})}})["river"];
    ASSERT_TRUE(spinUntil(
        [&] { return !plateNear(readJson(reportFile), "river", titleRiver).is_null(); }, 10))
        << "river at " << titleRiver.x << "," << titleRiver.y << " " << titleRiver.w << "x"
        << titleRiver.h << " in " << *after << "\n"
        << fileText(reportFile);
    double changeLatency = secondsSince(changed);

    // More changes, each after a pause in which the reads slow down to
    // their pace on a still screen: the time until the plates follow.
    std::vector<double> latencies;
    for (int i = 0; i < 6; ++i) {
        spinUntil([] { return false; }, 1.0 + 0.3 * i);
        bool restore = i % 2 == 0;
        auto at = Clock::now();
        ASSERT_TRUE(app->writeLine(restore ? "restore" : "retitle"));
        ASSERT_TRUE(app->readLine(5s));
        ASSERT_TRUE(spinUntil(
            [&] {
                bool drawn = !plateNear(readJson(reportFile), "river", titleRiver).is_null();
                return drawn != restore;
            },
            10))
            << fileText(reportFile);
        latencies.push_back(secondsSince(at));
        std::printf("%s drawn after %.3f s\n", restore ? "restored title" : "new title",
                    latencies.back());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("text change to plates: median %.3f s, longest %.3f s of %zu changes\n",
                latencies[latencies.size() / 2], latencies.back(), latencies.size());

    // Paused from the tray, nothing is drawn; resumed, the words come back.
    ASSERT_TRUE(spinUntil([&] { return !itemName.empty(); }, 10)) << "no tray item";
    ASSERT_TRUE(clickMenu(panel, itemName, itemPath, "Pause"));
    EXPECT_TRUE(spinUntil([&] { return drawnWords(readJson(reportFile)).empty(); }, 5))
        << fileText(reportFile);
    ASSERT_TRUE(clickMenu(panel, itemName, itemPath, "Resume"));
    EXPECT_TRUE(spinUntil([&] { return drawnWords(readJson(reportFile)).size() >= 3; }, 10))
        << fileText(reportFile);

    // A click on the "bread" plate: the program's window comes to the front
    // with that word's lesson.
    Box bread = boxOf(plateNear(readJson(reportFile), "bread", english["bread"])["plate"]);
    XTestFakeMotionEvent(x, -1, int(bread.x + bread.w / 2), int(bread.y + bread.h / 2),
                         CurrentTime);
    XFlush(x);
    spinUntil([] { return false; }, 0.6); // the overlay takes the mouse over a word
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
    EXPECT_TRUE(spinUntil(
        [&] { return fileText(log).find("open from the screen: bread") != std::string::npos; }, 5))
        << fileText(log);
    EXPECT_TRUE(spinUntil([&] { return activePid(x) == program->pid(); }, 10))
        << "the program's window is not in front";

    std::printf("first plates %.2f s after start; a text change drawn after %.3f s\n", firstPlates,
                changeLatency);
}

} // namespace
