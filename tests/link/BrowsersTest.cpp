/*
 * Checks how installed browsers are listed for the page, how the extension is added to them, and
 * which native messaging manifests are written. Browsers::list, add and pageMessage take a Context
 * holding a simulated loop, a fake set of applications, temporary folders and a registry of
 * browsers. Their answers arrive through callbacks, so the fixture's helpers run the loop until
 * idle before they return a result. What a browser can offer depends on files that the tests write
 * into the extension folder as they go. The last test starts a real Bridge and compares the
 * manifests it writes as exact text.
 */
#include "link/Browsers.h"
#include "link/Base64.h"
#include "link/Bridge.h"
#include "platform/sim/SimLoop.h"
#include "tesk/Config.h"
#include "tests/link/LinkTestKit.h"

#include <gtest/gtest.h>

using namespace tesk;
using nlohmann::json;

namespace {

// Installed and running applications as a test sets them; opening answers
// as the test says.
struct FakeApps final : Browsers::Apps {
    std::map<std::string, std::string> installed; // identifier → path
    std::set<std::string> runningIDs;
    // Keyed by the application's path, not by its identifier.
    std::map<std::string, std::string> icons;
    // Everything that was opened, in order: "app < file" from openFiles, the bare path from
    // openApp. The form shows which of the two was called.
    std::vector<std::string> opened;
    // The result that both open functions pass to done, before they return.
    bool openWorks = true;
    // The callback from the latest Safari query. Nothing answers it unless the test does, so an
    // answer can be early, late or missing.
    std::function<void(std::optional<bool>, std::optional<std::string>)> safariAnswer;

    // No path means not installed.
    std::optional<std::string> appPath(const std::string& id) const override {
        auto it = installed.find(id);
        if (it == installed.end()) return std::nullopt;
        return it->second;
    }
    bool running(const std::string& id) const override { return runningIDs.count(id) > 0; }
    // An empty string means no icon, and the list then carries "" and not a data address.
    std::string iconPNG(const std::string& path) const override {
        auto it = icons.find(path);
        return it == icons.end() ? "" : it->second;
    }
    void openFiles(const std::vector<std::string>& files, const std::string& app,
                   std::function<void(bool)> done) override {
        // at(0) throws on an empty list, so a call without a file fails the test.
        opened.push_back(app + " < " + files.at(0));
        done(openWorks);
    }
    void openApp(const std::string& app, std::function<void(bool)> done) override {
        opened.push_back(app);
        done(openWorks);
    }
    void safariState(
        const std::string&,
        std::function<void(std::optional<bool>, std::optional<std::string>)> done) override {
        safariAnswer = done;
    }
};

// Each test starts with nothing installed, no store identifiers and no Firefox package, and adds
// what it needs.
struct Registry : ::testing::Test {
    testkit::TempDir dir;
    platform::sim::SimLoop loop;
    FakeApps apps;
    std::vector<std::string> logged;
    // Not created here, which lets a test show that adding an extension writes nothing into it.
    std::string home = dir.path + "/home";
    std::string extension = dir.path + "/resources/extension";
    // Declared after the members it is built from, since members are initialized in the order of
    // their declaration. The Safari test swaps the registry for the Mac one.
    Browsers::Context context{
        loop, apps, home, extension, &Browsers::all(), [this](const std::string& line) {
            logged.push_back(line);
        }};

    void SetUp() override { std::filesystem::create_directories(extension); }
    // Replaces the earlier contents. The temporary stream closes at the end of the statement, so
    // the text is on disk before the next call reads it.
    void stores(const std::string& text) { std::ofstream(extension + "/stores.json") << text; }
    // "on" holds the identifiers with a live extension. If no answer has come when the loop is
    // idle, the result stays null.
    json list(const std::set<std::string>& on = {}) {
        json got;
        Browsers::list(
            on, [&](json l) { got = l; }, context);
        loop.runUntilIdle();
        return got;
    }
    std::optional<std::string> add(const std::string& id) {
        // Tells a callback that was never called from one called without a message; both would
        // otherwise look like nullopt.
        std::optional<std::string> got = "<not called>";
        Browsers::add(
            id, [&](auto message) { got = message; }, context);
        loop.runUntilIdle();
        return got;
    }
    // Reduces a list to identifier and state, so a test can compare states without names, icons or
    // order.
    json states(const json& entries) {
        json out = json::object();
        for (auto& e : entries)
            out[e["id"].get<std::string>()] = e["state"];
        return out;
    }
};

} // namespace

// The state goes from "soon" with nothing to install, to "ready" once there is a store identifier
// or a package, to "on" with a live extension. One identifier of a browser is enough for "on":
// google-chrome-beta counts for the chrome entry, although google-chrome is the one installed.
TEST_F(Registry, ListsInstalledBrowsersWithTheirState) {
    // Identifiers of the installed applications, which differ from those in the list: firefox-esr
    // appears there as "firefox".
    apps.installed = {{"google-chrome", "/usr/bin/google-chrome-stable"},
                      {"firefox-esr", "/usr/bin/firefox-esr"}};
    apps.icons = {{"/usr/bin/google-chrome-stable", "PNG"}};
    auto entries = list();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (json{{"id", "chrome"},
                                {"name", "Google Chrome"},
                                {"icon", "data:image/png;base64,UE5H"},
                                {"state", "soon"}}));
    EXPECT_EQ(entries[1],
              (json{{"id", "firefox"}, {"name", "Firefox"}, {"icon", ""}, {"state", "soon"}}));

    // Gives Chrome its source. Firefox doesn't use this file and needs the package written next.
    stores(R"({"chromeWebStoreID": "storeid", "edgeAddonsID": ""})");
    std::ofstream(extension + "/tesk-firefox.xpi") << "xpi";
    EXPECT_EQ(states(list()), (json{{"chrome", "ready"}, {"firefox", "ready"}}));

    // A live extension wins over everything else.
    EXPECT_EQ(states(list({"google-chrome-beta"})), (json{{"chrome", "on"}, {"firefox", "ready"}}));
}

TEST_F(Registry, StoreIdentifiersNeedAWellFormedFile) {
    struct Case {
        std::string text;
        std::map<std::string, std::string> ids;
    };
    // Entries are judged one by one, so an empty or non-string value is left out without error. A
    // file that isn't a JSON object gives no identifiers at all.
    const Case cases[] = {
        {R"({"chromeWebStoreID": "c", "edgeAddonsID": "e"})", {{"chrome", "c"}, {"edge", "e"}}},
        {R"({"chromeWebStoreID": "", "edgeAddonsID": 5})", {}},
        {R"(["c"])", {}},
        {"not json", {}},
    };
    for (auto& c : cases) {
        stores(c.text);
        EXPECT_EQ(Browsers::storeIDs(extension), c.ids) << c.text;
    }
    // No folder, or a folder without the file, is the same as having no identifiers.
    EXPECT_TRUE(Browsers::storeIDs(std::nullopt).empty());
    EXPECT_TRUE(Browsers::storeIDs(dir.path + "/nowhere").empty());
}

TEST_F(Registry, AddingToAChromiumBrowserOpensItsStorePage) {
    stores(R"({"chromeWebStoreID": "storeid", "edgeAddonsID": "edgeid"})");
    apps.installed = {{"microsoft-edge", "/usr/bin/microsoft-edge"},
                      {"brave-browser", "/usr/bin/brave-browser"}};
    // Just one of the two is running, so both situations are covered.
    apps.runningIDs = {"microsoft-edge"};

    // Running or not, the browser opens the page in its store.
    EXPECT_EQ(add("edge"), "Microsoft Edge shows Tesk in its extension store. Add it there.");
    EXPECT_EQ(add("brave"), "Brave shows Tesk in its extension store. Add it there.");
    // Edge has its own store and identifier, while Brave uses the Chrome store's. The page address
    // is passed to openFiles in the place of a file.
    EXPECT_EQ(
        apps.opened,
        (std::vector<std::string>{
            "/usr/bin/microsoft-edge < https://microsoftedge.microsoft.com/addons/detail/edgeid",
            "/usr/bin/brave-browser < https://chromewebstore.google.com/detail/storeid"}));
    EXPECT_FALSE(std::filesystem::exists(home)) << "nothing is written into the browsers' folders";
    EXPECT_EQ(states(list()), (json{{"brave", "ready"}, {"edge", "ready"}}));

    // The page can't be shown, so the user gets a request to try again in place of the
    // instruction.
    apps.openWorks = false;
    EXPECT_EQ(add("brave"), "Brave didn't open. Try again.");
}

TEST_F(Registry, AddingAnswersNothingWhenItCannot) {
    apps.installed = {{"google-chrome", "/usr/bin/google-chrome"}, {"firefox", "/usr/bin/firefox"}};
    // Neither "arc" nor the empty string is in the registry. The cases below are known browsers
    // that lack something else.
    EXPECT_EQ(add("arc"), std::nullopt);
    EXPECT_EQ(add(""), std::nullopt);
    EXPECT_EQ(add("vivaldi"), std::nullopt) << "not installed";
    EXPECT_EQ(add("chrome"), std::nullopt) << "no store identifier";
    EXPECT_EQ(add("firefox"), std::nullopt) << "no Firefox package";

    // The package is looked for on each call, so the same request that gave nothing a moment ago
    // now works.
    std::ofstream(extension + "/tesk-firefox.xpi") << "xpi";
    EXPECT_EQ(add("firefox"), "Firefox asks you to add Tesk. Click Add.");
    // Firefox is handed the package file itself, not a store page.
    EXPECT_EQ(apps.opened.back(), "/usr/bin/firefox < " + extension + "/tesk-firefox.xpi");
    apps.openWorks = false;
    EXPECT_EQ(add("firefox"), "Firefox didn't open. Try again.");
}

TEST_F(Registry, SafariAnswersWithinTwoSecondsOrIsOff) {
    context.registry = &Browsers::macAll();
    apps.installed = {{"com.apple.Safari", "/Applications/Safari.app"},
                      {"com.google.Chrome", "/Applications/Google Chrome.app"}};
    std::vector<json> lists;
    // The list() helper returns a single result, but this test has to see that none has come yet
    // and that no second one follows.
    auto ask = [&] {
        Browsers::list(
            {}, [&](json l) { lists.push_back(l); }, context);
        loop.runUntilIdle();
    };

    ask();
    EXPECT_TRUE(lists.empty()) << "waits for Safari";
    apps.safariAnswer(true, std::nullopt);
    loop.runUntilIdle();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(states(lists[0]), (json{{"safari", "on"}, {"chrome", "soon"}}));
    EXPECT_EQ(lists[0][0]["id"], "safari") << "Safari first";
    // Moves past the two-second fallback of the first query, which must not deliver the list
    // again.
    loop.advance(2.5);
    EXPECT_EQ(lists.size(), 1u) << "the fallback after the answer does nothing";

    ask();
    // Exactly two seconds is enough for the fallback to send the list without Safari's answer.
    loop.advance(2.0);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(states(lists[1])["safari"], "off");
    // Too late to change the list or send another, but its error text is still logged.
    apps.safariAnswer(std::nullopt, std::string("no extension"));
    loop.runUntilIdle();
    EXPECT_EQ(lists.size(), 2u) << "a late answer is ignored";
    EXPECT_EQ(logged, (std::vector<std::string>{"safari state: no extension"}));
}

TEST_F(Registry, PageMessagesAnswerThenSendAFreshList) {
    stores(R"({"chromeWebStoreID": "storeid"})");
    apps.installed = {{"brave-browser", "/usr/bin/brave-browser"}};
    std::vector<std::string> scripts;
    // Stands in for the page: collects the scripts in the order they would run.
    auto run = [&](const std::string& s) { scripts.push_back(s); };
    auto live = [] { return std::set<std::string>{}; };

    Browsers::pageMessage({{"type", "browsers"}}, live, context, run);
    loop.runUntilIdle();
    EXPECT_EQ(
        scripts,
        (std::vector<std::string>{
            R"(TeskBrowsers.set([{"icon":"","id":"brave","name":"Brave","state":"ready"}]))"}));

    scripts.clear();
    // The message comes before the list, so the page has the answer to the click first and then
    // the current states.
    Browsers::pageMessage({{"type", "addExtension"}, {"browser", "brave"}}, live, context, run);
    loop.runUntilIdle();
    EXPECT_EQ(
        scripts,
        (std::vector<std::string>{
            R"(TeskBrowsers.said(["Brave shows Tesk in its extension store. Add it there."][0]))",
            R"(TeskBrowsers.set([{"icon":"","id":"brave","name":"Brave","state":"ready"}]))"}));

    // "arc" is not in the registry: no message, only a fresh list.
    scripts.clear();
    Browsers::pageMessage({{"type", "addExtension"}, {"browser", "arc"}}, live, context, run);
    loop.runUntilIdle();
    ASSERT_EQ(scripts.size(), 1u);
    // rfind with position 0 looks at the start alone, which makes this a test for a prefix.
    EXPECT_EQ(scripts[0].rfind("TeskBrowsers.set(", 0), 0u);
}

TEST_F(Registry, PageScripts) {
    EXPECT_EQ(Browsers::setScript(json::array({json{{"id", "chrome"}}})),
              R"(TeskBrowsers.set([{"id":"chrome"}]))");
    // The text travels as the one element of a JSON array and is taken out with [0], so JSON does
    // the quoting.
    EXPECT_EQ(Browsers::saidScript("Brave asks you to add Tesk. Click Enable extension."),
              R"(TeskBrowsers.said(["Brave asks you to add Tesk. Click Enable extension."][0]))");
    // The byte 0xff can't occur in UTF-8, so the text can't be written as JSON and there is no
    // script.
    EXPECT_EQ(Browsers::saidScript("bad \xff"), std::nullopt);
    EXPECT_EQ(tesk::base64(""), "");
    // Three bytes become four characters, and "=" fills up a short last group: two for one byte,
    // one for two bytes, none for the six of "foobar".
    EXPECT_EQ(tesk::base64("f"), "Zg==");
    EXPECT_EQ(tesk::base64("fo"), "Zm8=");
    EXPECT_EQ(tesk::base64("foobar"), "Zm9vYmFy");
    // The length is given because the text contains a zero byte, which would otherwise end it. The
    // bits of ff 00 10 split into 63, 48, 0 and 16, which are "/", "w", "A" and "Q".
    EXPECT_EQ(tesk::base64(std::string("\xff\x00\x10", 3)), "/wAQ");
    EXPECT_EQ(tesk::base64(std::vector<std::uint8_t>{0xff, 0x00, 0x10, 0x41}), "/wAQQQ==");
}

TEST_F(Registry, ManifestsGoOnlyWhereTheBrowsersAre) {
    stores(R"({"chromeWebStoreID": "storeid"})");
    // An existing configuration folder is what marks a browser as present. Just these two are
    // made, so the checks for Chromium and Vivaldi below expect nothing.
    std::filesystem::create_directories(home + "/.config/google-chrome");
    std::filesystem::create_directories(home + "/.config/BraveSoftware/Brave-Browser");
    Bridge::Options options;
    options.socketPath = dir.path + "/run/tesk/extension.sock";
    options.home = home;
    options.executable = "/opt/tesk/bin/tesk";
    options.extensionDir = extension;
    Bridge bridge(loop, options);
    // Writes the manifests itself: they are checked without a single turn of the loop.
    ASSERT_TRUE(bridge.start());

    auto name = std::string(build::NativeHostName) + ".json";
    // Compared as exact text, with sorted keys, an indent of two spaces and a final newline. The
    // built-in extension identifier comes first and the one from stores.json second.
    auto expected = std::string("{\n  \"allowed_origins\": [\n    \"chrome-extension://") +
                    build::ChromeExtensionID +
                    "/\",\n    \"chrome-extension://storeid/\"\n  ],\n"
                    "  \"description\": \"Tesk\",\n  \"name\": \"" +
                    build::NativeHostName +
                    "\",\n  \"path\": \"/opt/tesk/bin/tesk\",\n  \"type\": \"stdio\"\n}\n";
    EXPECT_EQ(testkit::contents(home + "/.config/google-chrome/NativeMessagingHosts/" + name),
              expected);
    EXPECT_EQ(testkit::contents(
                  home + "/.config/BraveSoftware/Brave-Browser/NativeMessagingHosts/" + name),
              expected);
    EXPECT_FALSE(std::filesystem::exists(home + "/.config/chromium"));
    EXPECT_FALSE(std::filesystem::exists(home + "/.config/vivaldi"));
    // Where Firefox counts as present already, a manifest may rightly be there, so its absence is
    // checked just in the other case.
    if (!Browsers::firefoxPresent(home)) {
        EXPECT_FALSE(std::filesystem::exists(home + "/.mozilla/native-messaging-hosts"));
    }

    std::filesystem::create_directories(home + "/.mozilla/firefox");
    ASSERT_TRUE(Browsers::firefoxPresent(home));
    // Run again on the same bridge, this picks up a browser that appeared after start().
    bridge.registerManifests();
    // Firefox's manifest lists bare extension identifiers under allowed_extensions, where the
    // Chromium ones list addresses under allowed_origins. The store identifier plays no part here.
    EXPECT_EQ(testkit::contents(home + "/.mozilla/native-messaging-hosts/" + name),
              std::string("{\n  \"allowed_extensions\": [\n    \"") + build::FirefoxExtensionID +
                  "\"\n  ],\n  \"description\": \"Tesk\",\n  \"name\": \"" + build::NativeHostName +
                  "\",\n  \"path\": \"/opt/tesk/bin/tesk\",\n  \"type\": \"stdio\"\n}\n");
}
