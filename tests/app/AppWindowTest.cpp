/*
 * Drives the app window against a simulated web host, workspace and program, then checks the
 * percent decoder on its own. Each window test builds a window over a temporary web folder, calls
 * load, show or run, and plays the browser's side through the host's window: finishing a load,
 * posting a message, navigating, asking for media or files. Results are read from what the
 * simulated parts recorded. Order matters throughout: load creates the window, but queued scripts
 * and evaluation wait for finishLoad, so tests act before, between and after those two steps.
 */
#include "app/AppWindow.h"
#include "app/Url.h"

#include "platform/sim/SimProgram.h"
#include "platform/sim/SimWebView.h"
#include "platform/sim/SimWorkspace.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tesk;
using namespace tesk::platform;
using tesk::app::AppWindow;
namespace fs = std::filesystem;

namespace {

// GoogleTest builds a fresh fixture for each test, so counts such as created windows, activations
// and opened links start anew.
class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X's, so the pattern must be a writable
        // array, not a pointer to a literal.
        char pattern[] = "/tmp/tesk-web-XXXXXX";
        root = mkdtemp(pattern);
        web = root / "web";
        fs::create_directories(web / "lessons");
        std::ofstream(web / "index.html") << "<html></html>";
    }
    void TearDown() override { fs::remove_all(root); }

    // The two lambdas capture the fixture and read `trusted` and `webMissing` when called, so a
    // test can change either after the window exists. `found` is captured by value because it is
    // local to this method. The window must not outlive the fixture; tests hold it in a local
    // variable, which goes first.
    std::unique_ptr<AppWindow> make(bool hasWeb = true) {
        auto found = hasWeb ? std::optional<fs::path>(web) : std::nullopt;
        return std::make_unique<AppWindow>(
            AppWindow::Platform{host, workspace, program, [this] { return trusted; },
                                [this, found]() -> std::optional<fs::path> {
                                    return webMissing ? std::nullopt : found;
                                }});
    }
    // The tail is appended unescaped, so a case can pass percent escapes, dot segments or a raw
    // space exactly as a page would.
    std::string fileUrl(const std::string& tail) const { return "file://" + web.string() + tail; }

    fs::path root;
    fs::path web;
    sim::SimWebHost host;
    sim::SimWorkspace workspace;
    sim::SimProgram program;
    bool trusted = false;
    bool webMissing = false;
};

TEST_F(AppWindowTest, LoadCreatesTheHiddenWindowOnceWithItsUserScript) {
    auto w = make();
    // Set after construction yet expected as `serviceOn: true` below: the permission must be read
    // at load, not when the window object is made.
    trusted = true;
    w->load();
    w->load();
    ASSERT_EQ(host.created(), 1);
    auto* window = host.window();
    const auto& c = window->config();
    EXPECT_EQ(c.title, "Tesk");
    EXPECT_EQ(c.width, 1100);
    EXPECT_EQ(c.height, 780);
    EXPECT_EQ(c.minWidth, 380);
    EXPECT_EQ(c.minHeight, 560);
    EXPECT_EQ(c.autosaveName, "TeskAppDesktop");
    EXPECT_EQ(c.handlerName, "tesk");
    EXPECT_EQ(c.userScript,
              "window.TeskHost = { kind: \"mac\", serviceOn: true, post: (m) => "
              "webkit.messageHandlers.tesk.postMessage(m) };\n"
              "window.addEventListener(\"error\", (e) => "
              "webkit.messageHandlers.tesk.postMessage({ type: \"pageError\", message: "
              "`${e.message} ${e.filename?.split(\"/\").pop()}:${e.lineno}` }));");
    // The page is one file, but read access covers the whole web folder, so that files beside it
    // can be loaded too.
    EXPECT_EQ(window->loadedFile(), web / "index.html");
    EXPECT_EQ(window->readAccess(), web);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(program.activations(), 0);
    EXPECT_NE(AppWindow::userScript(false).find("serviceOn: false,"), std::string::npos);
}

TEST_F(AppWindowTest, MissingWebFolderLeavesNoWindowAndRetriesLater) {
    webMissing = true;
    auto w = make();
    w->show();
    // With no window to run in, the script is kept, and the failed show must not drop it.
    w->run("a()");
    EXPECT_FALSE(w->hasWindow());
    EXPECT_EQ(w->pending(), std::vector<std::string>{"a()"});
    webMissing = false;
    // The folder is looked up again on this call; a failure remembered from the first show would
    // leave the program without a window for good.
    w->show();
    ASSERT_TRUE(w->hasWindow());
    EXPECT_TRUE(host.window()->isVisible());
}

TEST_F(AppWindowTest, ScriptsWaitForTheFirstLoadAndRunInOrderBeforeOnLoad) {
    auto w = make();
    std::vector<std::string> atLoad;
    int loads = 0;
    w->onLoad = [&] {
        // Copying the scripts inside the callback proves the order: if the queue were flushed
        // after onLoad, this copy would be empty.
        ++loads;
        atLoad = host.window()->scripts();
    };
    w->run("one()");
    w->run("two()");
    w->load();
    // Between load and finishLoad the window exists but its page isn't ready, so this script must
    // still join the queue behind the first two.
    w->run("three()");
    EXPECT_TRUE(host.window()->scripts().empty());
    host.window()->finishLoad();
    EXPECT_EQ(atLoad, (std::vector<std::string>{"one()", "two()", "three()"}));
    EXPECT_TRUE(w->pending().empty());
    w->run("four()");
    EXPECT_EQ(host.window()->scripts().back(), "four()");
    // A reload calls onLoad again; loaded stays true.
    host.window()->finishLoad();
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(w->loaded());
}

TEST_F(AppWindowTest, EvaluateAnswersAbsentBeforeTheLoadAndIsNeverQueued) {
    auto w = make();
    std::vector<std::optional<nlohmann::json>> answers;
    auto keep = [&](std::optional<nlohmann::json> v) { answers.push_back(v); };
    w->evaluate("return 1;", keep);
    w->load();
    // The second early state: a window exists, but its load hasn't finished. Both early calls must
    // answer at once, as the count of two shows before finishLoad.
    w->evaluate("return 1;", keep);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0]);
    EXPECT_FALSE(answers[1]);
    host.responder = [](const std::string& body) -> std::optional<nlohmann::json> {
        if (body == "return 1;") return 1;
        return std::nullopt; // a script error
    };
    host.window()->finishLoad();
    // Neither early body reached the page when it finished loading, so a caller told "absent"
    // never has its script run later.
    EXPECT_TRUE(host.window()->asyncBodies().empty());
    w->evaluate("return 1;", keep);
    w->evaluate("throw 1;", keep);
    EXPECT_EQ(answers[2], nlohmann::json(1));
    EXPECT_FALSE(answers[3]);
}

TEST_F(AppWindowTest, IsBundledOnlyForFilesInsideTheWebFolder) {
    auto w = make();
    EXPECT_FALSE(w->isBundled(fileUrl("/index.html"))); // not loaded: no folder yet
    w->load();
    struct Case {
        std::optional<std::string> url;
        bool bundled;
    };
    std::string dir = web.string();
    // The check has to work on the decoded, normalised path. `%69ndex.html` becomes `index.html`
    // and passes; `..%2F..%2Fetc/passwd` becomes `../../etc/passwd` and climbs out, though its raw
    // text has no separate `..` segment. An empty host and `localhost` both mean this machine.
    std::vector<Case> cases{
        {fileUrl("/index.html"), true},
        {fileUrl("/lessons/a.html?x=1#top"), true},
        {fileUrl("/%69ndex.html"), true},
        {"file://localhost" + dir + "/index.html", true},
        {fileUrl("/lessons/../index.html"), true},
        {fileUrl(""), false},                      // the folder itself
        {"file://" + dir + "2/index.html", false}, // shares the name as a prefix
        {fileUrl("/../secret"), false},
        {fileUrl("/..%2F..%2Fetc/passwd"), false},
        {fileUrl("/%ZZ"), false},
        {fileUrl("/a%00b"), false},
        {"file://elsewhere" + dir + "/index.html", false},
        {"https://example.com" + dir + "/index.html", false},
        {"file://" + dir + "/in dex.html", false},
        {std::nullopt, false},
        {"", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("<none>"));
        EXPECT_EQ(w->isBundled(c.url), c.bundled);
    }
}

TEST_F(AppWindowTest, OnlyTheMainFrameOfItsOwnFilesReachesOnMessage) {
    auto w = make();
    std::vector<nlohmann::json> got;
    w->onMessage = [&](const nlohmann::json& m) { got.push_back(m); };
    w->load();
    nlohmann::json body = {{"type", "listApps"}};
    struct Case {
        PageMessage message;
        bool accepted;
    };
    // Acceptance needs the main frame, a `file` origin, a URL inside the web folder and an object
    // as the body. The last three refused rows each break just one of these.
    std::vector<Case> cases{
        {{body, true, "file", fileUrl("/index.html")}, true},
        {{body, false, "file", fileUrl("/index.html")}, false},            // an iframe
        {{body, true, "https", "https://evil.example/index.html"}, false}, // navigated away
        {{body, true, "file", "file:///tmp/other/index.html"}, false},     // other files
        {{body, true, "https", fileUrl("/index.html")}, false},            // origin not file
        {{nlohmann::json::array({1}), true, "file", fileUrl("/index.html")}, false},
        {{"text", true, "file", fileUrl("/index.html")}, false},
    };
    for (auto& c : cases)
        host.window()->post(c.message);
    // The first five rows carry the same body, so it is the count, not the content, that shows the
    // others were stopped.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], body);
}

TEST_F(AppWindowTest, NavigationStaysOnTheWebAppAndLinksOpenInTheBrowser) {
    auto w = make();
    w->load();
    auto* window = host.window();
    using T = Navigation::Type;
    struct Case {
        Navigation navigation;
        bool allowed;
        bool opened;
    };
    // The third field is true for the main frame, false for a subframe and absent for a new
    // window. Only an http or https link the user activated goes to the browser; a script-driven
    // move to the same address is refused and opens nothing.
    std::vector<Case> cases{
        {{"https://video.example/embed", T::other, false}, true, false}, // a subframe
        {{fileUrl("/lessons/a.html"), T::linkActivated, true}, true, false},
        {{"https://tesk.example/help", T::linkActivated, true}, false, true},
        {{"http://tesk.example/help", T::linkActivated, true}, false, true},
        {{"https://tesk.example/help", T::other, true}, false, false}, // script-driven
        {{"https://tesk.example/new", T::linkActivated, std::nullopt}, false, true}, // new window
        {{"mailto:a@b.example", T::linkActivated, true}, false, false},
        {{"file:///etc/passwd", T::linkActivated, true}, false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.navigation.url);
        // The workspace keeps its list across the cases, so each one is judged by the growth since
        // this point.
        auto before = workspace.openedURLs().size();
        EXPECT_EQ(window->navigate(c.navigation), c.allowed);
        EXPECT_EQ(workspace.openedURLs().size() - before, c.opened ? 1u : 0u);
    }
}

TEST_F(AppWindowTest, MicrophoneForOwnFilesOnlyAndOnePhotoAtATime) {
    auto w = make();
    w->load();
    auto* window = host.window();
    EXPECT_TRUE(window->requestMedia({"file", MediaType::microphone}));
    EXPECT_FALSE(window->requestMedia({"file", MediaType::camera}));
    // A combined request is refused whole, not cut down to the microphone.
    EXPECT_FALSE(window->requestMedia({"file", MediaType::cameraAndMicrophone}));
    EXPECT_FALSE(window->requestMedia({"https", MediaType::microphone}));

    // The simulated panel returns two files, yet only the first may reach the page.
    host.chosenFiles = std::vector<std::string>{"/home/a.png", "/home/b.png"};
    auto chosen = window->chooseFile(true);
    ASSERT_TRUE(chosen && *chosen);
    EXPECT_EQ(**chosen, std::vector<std::string>{"/home/a.png"});
    ASSERT_EQ(window->panels().size(), 1u);
    EXPECT_EQ(window->panels()[0].message, "Choose a photo for your friends");
    EXPECT_FALSE(window->panels()[0].multiple);
    EXPECT_TRUE(window->panels()[0].imagesOnly);
    EXPECT_TRUE(window->panels()[0].filesOnly);

    host.chosenFiles.reset();
    chosen = window->chooseFile(false);
    // The outer optional says the request was answered; the empty inner one says nothing was
    // chosen.
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(*chosen);
}

TEST_F(AppWindowTest, ShowLoadsFrontsAndActivates) {
    auto w = make();
    w->show();
    ASSERT_TRUE(host.window());
    EXPECT_TRUE(host.window()->isVisible());
    EXPECT_EQ(program.activations(), 1);
    // Closing must leave the window reusable: the next show brings it back, with the created count
    // still 1.
    host.window()->close();
    w->show();
    EXPECT_EQ(host.created(), 1);
    EXPECT_TRUE(host.window()->isVisible());
}

} // namespace

// Decoded escapes must be well-formed UTF-8: the lead byte alone does not
// say that (E0 needs A0 or more next, ED stops at 9F, F0 starts at 90, F4
// stops at 8F).
TEST(PercentDecoded, KeepsOnlyWellFormedUtf8) {
    struct Case {
        const char* text;
        bool kept;
    };
    // The refused rows would decode to real numbers if only lengths were checked. `E0 80 AF` gives
    // 0x2F, a slash that a check on the raw text would miss; `ED A0 80` gives 0xD800; `F4 90 80
    // 80` gives 0x110000, one past the last character. The unescaped row shows that bytes arriving
    // without a percent sign are checked as well.
    const Case cases[] = {
        {"%E0%A0%80", true},          // U+0800, the first three-byte character
        {"%ED%9F%BF", true},          // U+D7FF, just below the surrogates
        {"%EE%80%80", true},          // U+E000, just above them
        {"%F4%8F%BF%BF", true},       // U+10FFFF, the last character
        {"%E0%80%AF", false},         // "/" written long
        {"%ED%A0%80", false},         // a surrogate
        {"%F0%80%80%AF", false},      // "/" written longer still
        {"%F4%90%80%80", false},      // beyond U+10FFFF
        {"a\xF4\xBE\xBE\xBE", false}, // the same unescaped
        {"%C3", false},               // cut short
    };
    for (auto& c : cases)
        EXPECT_EQ(app::percentDecoded(c.text).has_value(), c.kept) << c.text;
}
