// The developer options: the word list file, the options taken out of the
// arguments, the scripts they hand the page, and the report of what the
// overlay has drawn, on the simulated desktop.

#include "app/DevOptions.h"
#include "Desk.h"
#include "app/DrawnReport.h"
#include "app/LoopLateness.h"
#include "platform/sim/SimLoop.h"

namespace tesk::test {
namespace {

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DevOptions, AWordListIsReadOrRefusedWithAReason) {
    struct Case {
        std::string text;
        std::string error; // empty: accepted
    };
    const std::vector<Case> cases{
        {R"([{"en":"cat","zh":"猫","yue":"貓","py":"māo","jy":"maau1","isNew":true}])", ""},
        {"[{\"en\":\"cat\"", "not valid JSON"},
        {R"({"en":"cat"})", "must be a JSON list of words"},
        {R"([1, "cat", {"en":"cat"}])", "holds no word"},
        {std::string(100, '[') + std::string(100, ']'), "nested too deeply"},
        {"[{\"en\":\"cat\",\"zh\":\"\xff\",\"yue\":\"x\"}]", "not valid JSON"},
    };
    for (auto& c : cases) {
        auto list = app::readWordList(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(list.words) << c.text << ": " << list.error;
        } else {
            EXPECT_FALSE(list.words) << c.text;
            EXPECT_NE(list.error.find(c.error), std::string::npos) << c.text << ": " << list.error;
        }
    }
    // Items of the wrong shape are left out; the rest keep only the page's fields.
    auto list = app::readWordList(
        R"([{"en":"cat","zh":"猫","yue":"貓","isNew":true,"extra":1}, 7, {"en":"dog"}])");
    ASSERT_TRUE(list.words);
    ASSERT_EQ(list.words->size(), 1u);
    EXPECT_EQ((*list.words)[0], json({{"en", "cat"},
                                      {"zh", "猫"},
                                      {"yue", "貓"},
                                      {"py", ""},
                                      {"jy", ""},
                                      {"aliases", json::array()},
                                      {"isNew", true}}));
}

TEST(DevOptions, OptionsAreTakenOutOfTheArgumentsAndCheckedBeforeStart) {
    Desk desk; // a folder to write in
    auto list = desk.root / "words.json";
    std::ofstream(list) << R"([{"en":"cat","zh":"猫","yue":"貓"}])";
    auto parsed = app::parseDevOptions({"--lang", "zh", "tesk://lesson", "--learn", list.string(),
                                        "--roman", "--report-drawn", "/tmp/x.json",
                                        "--report-lateness", "/tmp/late.json"});
    ASSERT_FALSE(parsed.error) << *parsed.error;
    EXPECT_EQ(parsed.rest, std::vector<std::string>{"tesk://lesson"});
    // A restarted copy gets the options again, but not the link.
    EXPECT_EQ(parsed.given, (std::vector<std::string>{"--lang", "zh", "--learn", list.string(),
                                                      "--roman", "--report-drawn", "/tmp/x.json",
                                                      "--report-lateness", "/tmp/late.json"}));
    EXPECT_EQ(parsed.options.lang, "zh");
    EXPECT_TRUE(parsed.options.roman);
    EXPECT_FALSE(parsed.options.toneColours);
    ASSERT_TRUE(parsed.options.words);
    EXPECT_EQ(parsed.options.reportDrawn, fs::path("/tmp/x.json"));
    EXPECT_EQ(parsed.options.reportLateness, fs::path("/tmp/late.json"));

    const std::vector<std::pair<std::vector<std::string>, std::string>> wrong{
        {{"--learn"}, "--learn needs a value"},
        {{"--report-lateness"}, "--report-lateness needs a value"},
        {{"--learn", (desk.root / "absent.json").string()}, "cannot be read"},
        {{"--lang", "fr"}, "unknown language"},
        {{"--every", "--learn", list.string()}, "exclude each other"},
    };
    for (auto& [arguments, error] : wrong) {
        auto p = app::parseDevOptions(arguments);
        ASSERT_TRUE(p.error) << arguments.at(0);
        EXPECT_NE(p.error->find(error), std::string::npos) << *p.error;
    }
}

// Drawn words as the report gives them, by their English.
std::map<std::string, json> byWord(const json& report) {
    std::map<std::string, json> out;
    for (auto& w : report["words"])
        out[w["en"].get<std::string>()] = w;
    return out;
}

TEST(DrawnReport, GivesEachDrawnWordWithItsPlateInScreenCoordinates) {
    Desk desk;
    desk.settings.set("roman", true);
    desk.launchReturning();
    desk.postWords({"cat", "dog", "tree"});
    desk.showText({u"the cat and the dog", u"a dog by the tree"});
    desk.loop.advance(0.5);
    auto& overlay = *desk.app->view().overlay;
    // While the words fade in, those whose fade has not begun are left out.
    desk.loop.advance(1.5);
    ASSERT_FALSE(overlay.animating());
    auto report = app::drawnReport("org.example.Notes", overlay, desk.displays.primaryHeight());
    EXPECT_EQ(report["app"], "org.example.Notes");
    ASSERT_EQ(report["words"].size(), overlay.shown().size());
    ASSERT_EQ(report["words"].size(), 4u); // "dog" twice
    for (auto& w : report["words"]) {
        auto word = w["word"], plate = w["plate"];
        // The plate covers the English word (plus a small margin).
        EXPECT_LE(plate[0].get<double>(), word[0].get<double>()) << w;
        EXPECT_NEAR(plate[1].get<double>(), word[1].get<double>(), 3) << w;
        EXPECT_GE(plate[0].get<double>() + plate[2].get<double>(),
                  word[0].get<double>() + word[2].get<double>() - 1)
            << w;
        EXPECT_GT(w["size"].get<double>(), 0) << w;
        // The glossary's own characters, in the language in use.
        EXPECT_EQ(w["chars"], (std::map<std::string, std::string>{
                                  {"cat", "貓"}, {"dog", "狗"}, {"tree", "樹"}})[w["en"]])
            << w;
        EXPECT_EQ(w["roman"], (std::map<std::string, std::string>{
                                  {"cat", "maau1"}, {"dog", "gau2"}, {"tree", "syu6"}})[w["en"]])
            << w;
    }
    // Each occurrence has its own plate.
    std::set<double> dogRows;
    for (auto& w : report["words"])
        if (w["en"] == "dog") dogRows.insert(w["plate"][1].get<double>());
    EXPECT_EQ(dogRows.size(), 2u);
}

TEST(DevHooks, HandTheOptionsToThePageAndKeepTheReportCurrent) {
    Desk desk;
    auto reportFile = desk.root / "drawn.json";
    app::DevOptions options;
    options.words = json::array({{{"en", "cat"}, {"zh", "猫"}, {"yue", "貓"}}});
    options.lang = "zh";
    options.roman = true;
    options.reportDrawn = reportFile;
    desk.settings.set("welcomed", true);
    desk.launch();
    app::DevHooks hooks(options, desk.loop, desk.displays, desk.app);
    hooks.start();
    desk.loop.advance(0.5);
    EXPECT_FALSE(hooks.applied()); // the page has not loaded
    desk.pageLoads();
    desk.newScripts();
    desk.loop.advance(0.2);
    ASSERT_TRUE(hooks.applied());
    auto scripts = desk.newScripts();
    EXPECT_TRUE(contains(scripts, "typeof switchLanguage === 'function' ? switchLanguage('zh') : "
                                  "teskSetLang('zh')"))
        << testing::PrintToString(scripts);
    EXPECT_TRUE(contains(scripts,
                         "TeskWords.install([{\"en\":\"cat\",\"yue\":\"貓\",\"zh\":\"猫\"}], "
                         "{ every: false })"))
        << testing::PrintToString(scripts);
    EXPECT_TRUE(contains(scripts, "Tesk.store.set('showRoman', true)"));
    EXPECT_TRUE(desk.settings.boolValue("roman", false));

    // The page answers with its words; an app shows them.
    desk.postWords({"cat"});
    desk.showText({u"a cat"});
    desk.loop.advance(2);
    auto report = json::parse(fileText(reportFile));
    EXPECT_EQ(report["app"], "org.example.Notes");
    auto words = byWord(report);
    ASSERT_EQ(words.count("cat"), 1u) << report;

    // Paused, the report says nothing is drawn.
    ASSERT_TRUE(desk.statusBar.choose("Pause"));
    desk.loop.advance(0.5);
    EXPECT_TRUE(json::parse(fileText(reportFile))["words"].empty());
    // No temporary file is left behind.
    for (auto& entry : fs::directory_iterator(desk.root))
        EXPECT_EQ(entry.path().filename().string().find("drawn.json.tmp"), std::string::npos);
}

TEST(DevOptions, LatenessCountsHowLongTheLoopKeptTheTimerWaiting) {
    platform::sim::SimLoop loop;
    Desk desk;
    auto file = desk.root / "late.json";
    app::LoopLateness lateness(loop, file.string());
    // On time, 15 ms late, 60 ms late, on time; then a second has passed.
    for (double at : {0.0, 0.010, 0.035, 0.105, 0.115, 1.2})
        lateness.fired(at);
    auto& f = lateness.figures();
    EXPECT_EQ(f.samples, 5u);
    EXPECT_NEAR(f.maxMs, 1075, 0.01); // the last firing came after a long stall
    EXPECT_EQ(f.over20, 2u);
    EXPECT_EQ(f.over50, 2u);
    EXPECT_NEAR(f.lastSecondMaxMs, 1075, 0.01);
    std::ifstream in(file);
    auto written = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(written.is_object());
    EXPECT_EQ(written["over50"], 2);
    EXPECT_EQ(written["samples"], 5);
}

} // namespace
} // namespace tesk::test
