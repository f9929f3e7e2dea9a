/*
 * Checks both directions of the link between page and program: messages the page posts change
 * settings, menu, glossary and scanner, and calls on the controller or its bridge become scripts
 * for the page. Scripts that expect no answer appear in newScripts(), those whose result is
 * awaited in asyncBodies(). For the latter web.responder plays the page, so it has to be set
 * before the call. The fixture launches a desk and drops the scripts of that launch, which lets
 * tests compare the complete list that follows. Tests that need another start, or that destroy the
 * controller, build their own Desk.
 */
#include "Desk.h"
#include "tesk/Config.h"

namespace tesk::test {
namespace {

class PageBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk.launchReturning();
        // Queued work runs first, or its scripts could turn up later among those a test compares.
        desk.loop.runUntilIdle();
        desk.newScripts();
    }
    app::AppDelegate& app() { return *desk.app; }
    // Splits "<prefix>JSON<suffix>" and parses the JSON.
    static json between(const std::string& script, const std::string& prefix,
                        const std::string& suffix) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return one. With both ends checked, everything between them must parse as JSON.
        EXPECT_EQ(script.rfind(prefix, 0), 0u) << script;
        EXPECT_GE(script.size(), prefix.size() + suffix.size());
        EXPECT_EQ(script.substr(script.size() - suffix.size()), suffix) << script;
        return json::parse(
            script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()));
    }

    Desk desk;
};

// serviceOn follows trust alone and paused follows "on" alone, so a paused program can still
// report its service as on.
TEST_F(PageBridgeTest, HostStateScriptCarriesTrustPauseAndTheFourSettings) {
    desk.settings.set("on", false);
    desk.settings.set("roman", true);
    desk.settings.set("matchColours", true);
    app().sendHostState();
    desk.ax.setTrusted(false);
    // A missing "on" means on, so removing it ends the pause just as storing true would.
    desk.settings.remove("on");
    desk.settings.set("readScreens", false);
    desk.settings.set("toneColours", "yes"); // not a Bool: false
    app().sendHostState();
    // Exactly two scripts, one for each sendHostState(): writing to the settings directly sends
    // nothing. Unset settings read as false, except readScreens, which reads as true in the first
    // script.
    EXPECT_EQ(desk.newScripts(),
              (std::vector<std::string>{
                  "teskHostState({ serviceOn: true, paused: true }); Tesk.store.set('showRoman', "
                  "true); Tesk.store.set('toneColours', false); Tesk.store.set('matchColours', "
                  "true); Tesk.store.set('readScreens', true)",
                  "teskHostState({ serviceOn: false, paused: false }); "
                  "Tesk.store.set('showRoman', true); Tesk.store.set('toneColours', false); "
                  "Tesk.store.set('matchColours', true); Tesk.store.set('readScreens', false)"}));
}

TEST_F(PageBridgeTest, OpenLearnAndLessonScripts) {
    // Closed first, so the check after open() shows that opening a view also brings the window
    // back.
    desk.page().close();
    // Quotes, the backslash and the line break are dropped rather than escaped, which leaves "say
    // hi now".
    app().open("say \"hi\"\\ now\n");
    EXPECT_TRUE(desk.page().isVisible());
    // With two words the context and the screen flag are ignored; only a single word carries
    // options.
    app().learn({"cat", "dog"}, "ignored", true);
    app().learn({"cat"}, std::nullopt, false);
    app().startLesson("menu");
    app().startLesson("shortcut");
    auto scripts = desk.newScripts();
    EXPECT_EQ(scripts, (std::vector<std::string>{
                           "TeskBrain.open(\"say hi now\")",
                           "TeskBrain.open(\"learn:cat,dog\")",
                           "TeskBrain.open(\"learn:cat\")",
                           "TeskBrain.open('lesson', { source: 'menu' })",
                           "TeskBrain.open('lesson', { source: 'shortcut' })",
                       }));
    EXPECT_TRUE(contains(desk.logs, "start a lesson: menu"));
    EXPECT_TRUE(contains(desk.logs, "start a lesson: shortcut"));
    EXPECT_TRUE(desk.settings.boolValue("shortcutHinted"));

    // The hint flag is cleared and only the shortcut is used this time. It stays unset, so it was
    // the start from the menu that stored it above.
    desk.settings.remove("shortcutHinted");
    app().startLesson("shortcut");
    EXPECT_FALSE(desk.settings.value("shortcutHinted"));

    // One word with a context from the screen: the word list and the options
    // as JSON; a quote in the context stays inside its JSON string.
    app().learn({"cat"}, "the \"cat\" sat');", true);
    app().learn({"dog"}, std::nullopt, true);
    // The shortcut start just above is the first of these three scripts, so the two lessons are at
    // 1 and 2.
    scripts = desk.newScripts();
    ASSERT_EQ(scripts.size(), 3u);
    // The options are parsed and not compared as text, so the order of their keys does not matter,
    // and the context with its quotes and "');" must come back whole.
    auto options = between(scripts[1], "TeskBrain.open([\"learn:cat\"].at(0), ", ")");
    EXPECT_EQ(options, json({{"context", {{"cat", "the \"cat\" sat');"}}}, {"fromScreen", true}}));
    options = between(scripts[2], "TeskBrain.open([\"learn:dog\"].at(0), ", ")");
    EXPECT_EQ(options, json({{"fromScreen", true}}));
}

TEST_F(PageBridgeTest, AskEvaluatesTheSheetAndAnswersFalseUnlessTrue) {
    std::vector<bool> answers;
    auto keep = [&](bool yes) { answers.push_back(yes); };
    // The responder answers at once, so each callback has run by the time ask() returns.
    desk.web.responder = [](const std::string&) -> std::optional<json> { return true; };
    app().ask("Title", "Text \"q\"", "Yes", "No", keep);
    ASSERT_EQ(desk.page().asyncBodies().size(), 1u);
    // The array holds text, yes, no and title, while ask() takes the title first. The values
    // travel as JSON, so the quotes in the text arrive escaped.
    EXPECT_EQ(desk.page().asyncBodies()[0],
              "const [t, y, n, title] = [\"Text \\\"q\\\"\",\"Yes\",\"No\",\"Title\"]; return "
              "await TeskSheet.ask(t, y, n, { title });");
    // A string would count as true in JavaScript, but here only a JSON true means yes.
    desk.web.responder = [](const std::string&) -> std::optional<json> { return "yes"; };
    app().ask("T", "x", "y", "n", keep);
    desk.web.responder = nullptr; // the script failed
    app().ask("T", "x", "y", "n", keep);
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

// pageLoads() is not called here, so there is no page to answer. The callbacks must still run, or
// whoever asked would wait without end.
TEST(PageBridgeBeforeLoad, AskAndEvaluatedCallsAnswerAtOnceWithoutAPage) {
    Desk desk;
    desk.settings.set("welcomed", true);
    desk.launch();
    std::optional<bool> answer;
    desk.app->ask("T", "x", "y", "n", [&](bool yes) { answer = yes; });
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(desk.page().isVisible()); // the window is shown all the same
    // The outer optional tells whether the callback ran, the inner one whether it brought a code.
    std::optional<std::optional<std::string>> code;
    desk.app->view().bridge.handoff([&](auto c, auto) { code = c; });
    ASSERT_TRUE(code);
    EXPECT_FALSE(*code);
    // Nothing was handed to the page for evaluation, so no late second answer can follow.
    EXPECT_TRUE(desk.page().asyncBodies().empty());
}

TEST_F(PageBridgeTest, LanguageMessagesStoreOnlyKnownCodes) {
    desk.post({{"type", "lang"}, {"lang", "klingon"}});
    EXPECT_FALSE(desk.settings.value("lang"));
    desk.post({{"type", "lang"}, {"lang", 7}});
    EXPECT_FALSE(desk.settings.value("lang"));
    // The menu is in the learner's language, so a change has to set a new one; the count shows
    // that it did.
    auto before = desk.statusBar.menusSet();
    desk.post({{"type", "lang"}, {"lang", "zh"}});
    EXPECT_EQ(desk.settings.string("lang"), "zh");
    EXPECT_GT(desk.statusBar.menusSet(), before);
    EXPECT_EQ(desk.statusBar.title(), "中");

    // "signedIn" marks the learner as welcomed. Its language is optional: without one the stored
    // "zh" stays, with one it is replaced.
    desk.settings.remove("welcomed");
    desk.post({{"type", "signedIn"}});
    EXPECT_TRUE(desk.settings.boolValue("welcomed"));
    EXPECT_EQ(desk.settings.string("lang"), "zh");
    desk.post({{"type", "signedIn"}, {"lang", "yue"}});
    EXPECT_EQ(desk.settings.string("lang"), "yue");
}

TEST_F(PageBridgeTest, TurnOnWhenTrustedTellsThePageElseAsksForTrust) {
    desk.post({{"type", "turnOn"}});
    EXPECT_EQ(desk.newScripts(), std::vector<std::string>{"teskServiceChanged(true)"});
    EXPECT_TRUE(desk.settings.boolValue("welcomed"));
    desk.ax.setTrusted(false);
    // Without trust the page must not hear that the service is on. The count of one also shows
    // that the first message, sent while trusted, asked for nothing.
    desk.post({{"type", "turnOn"}});
    EXPECT_EQ(desk.ax.trustRequests(), 1);
    EXPECT_TRUE(desk.newScripts().empty());
}

TEST_F(PageBridgeTest, ScreenSettingMessagesUseTheirDefaults) {
    // "readScreens" without "on" means on: nothing while on, turns it on when off.
    desk.post({{"type", "readScreens"}});
    // Still absent: the setting was on by default, so nothing had to be stored.
    EXPECT_FALSE(desk.settings.value("readScreens"));
    desk.settings.set("readScreens", false);
    // "no" is not a boolean and counts as a missing "on", which for this message means on.
    desk.post({{"type", "readScreens"}, {"on", "no"}});
    EXPECT_TRUE(desk.settings.boolValue("readScreens"));
    // "matchColours" without "on" means off: turns matching off when on.
    desk.post({{"type", "matchColours"}});
    // Matching was off already, so the message stores nothing. The same message further down, with
    // matching on, stores false.
    EXPECT_FALSE(desk.settings.value("matchColours"));
    desk.post({{"type", "matchColours"}, {"on", true}}); // access granted: stored at once
    EXPECT_TRUE(desk.settings.boolValue("matchColours"));
    desk.post({{"type", "matchColours"}});
    EXPECT_FALSE(desk.settings.boolValue("matchColours", true));
    auto scripts = desk.newScripts();
    EXPECT_TRUE(contains(scripts, "Tesk.store.set('readScreens', true)"));
    EXPECT_TRUE(contains(scripts, "Tesk.store.set('matchColours', true)"));
    EXPECT_TRUE(contains(scripts, "Tesk.store.set('matchColours', false)"));
}

TEST_F(PageBridgeTest, LookResumeStatusAndErrors) {
    desk.settings.set("toneColours", true);
    // The page says "showRoman" where the setting is called "roman". A value of the wrong type
    // leaves its setting alone, so toneColours stays true.
    desk.post({{"type", "look"}, {"showRoman", true}, {"toneColours", "x"}});
    EXPECT_TRUE(desk.settings.boolValue("roman"));
    EXPECT_TRUE(desk.settings.boolValue("toneColours"));

    desk.newScripts();
    desk.post({{"type", "resume"}}); // already on: nothing, not even the host state
    EXPECT_TRUE(desk.newScripts().empty());
    EXPECT_FALSE(desk.settings.value("on"));
    desk.settings.set("on", false);
    // Drops whatever came before, so that the last script below belongs to the resume message.
    desk.newScripts();
    desk.post({{"type", "resume"}});
    EXPECT_TRUE(desk.settings.boolValue("on"));
    EXPECT_EQ(
        desk.newScripts().back().rfind("teskHostState({ serviceOn: true, paused: false })", 0), 0u);

    desk.post({{"type", "status"},
               {"account", "Progress not saved yet"},
               {"title", "3 words today"},
               {"line", "Keep going"},
               {"more", 5},
               {"practise", {"cat", 3, "dog"}},
               {"practiseLabel", "Practise 2 fading words"}});
    // The account text decides both flags: no text gives {false, false}, an ordinary account
    // {true, false}, and this text {true, true}.
    EXPECT_EQ(app().view().state.accountState, (app::AccountState{true, true}));
    ASSERT_TRUE(app().view().state.status);
    // A list holding something other than strings counts as absent.
    EXPECT_EQ(*app().view().state.status, (app::Status{"3 words today",
                                                       "Keep going",
                                                       "",
                                                       {},
                                                       "Practise 2 fading words",
                                                       "Progress not saved yet"}));
    EXPECT_EQ(desk.statusBar.menu()->items[0].title, "3 words today");
    desk.post({{"type", "status"}, {"practise", {"cat", "dog"}}, {"practiseLabel", "Practise"}});
    EXPECT_EQ(app().view().state.status->practise, (std::vector<std::string>{"cat", "dog"}));
    // Each status message stands for itself: one without an account clears both flags set by the
    // earlier one.
    desk.post({{"type", "status"}});
    EXPECT_EQ(app().view().state.accountState, (app::AccountState{false, false}));
    desk.post({{"type", "status"}, {"account", "ann@example.org"}});
    EXPECT_EQ(app().view().state.accountState, (app::AccountState{true, false}));

    desk.post({{"type", "pageError"}, {"message", "x is undefined app.js:3"}});
    // A report without a message is still logged, with "?" in its place.
    desk.post({{"type", "pageError"}});
    EXPECT_TRUE(contains(desk.logs, "page: x is undefined app.js:3"));
    EXPECT_TRUE(contains(desk.logs, "page: ?"));
}

TEST_F(PageBridgeTest, UnknownAndMalformedMessagesChangeNothing) {
    auto keys = desk.settings.keys();
    auto menus = desk.statusBar.menusSet();
    // An unknown type, no type at all and a type that is not a string.
    for (auto message : {json{{"type", "fly"}}, json{{"lang", "zh"}}, json{{"type", 3}}})
        desk.post(message);
    // Posted directly with its source spelled out: the index page under the desk's root sends it,
    // but the body is an array and not an object.
    desk.page().post({json::array({"type", "lang"}), true, "file",
                      "file://" + (desk.root / "res/web/index.html").string()});
    EXPECT_EQ(desk.settings.keys(), keys);
    EXPECT_EQ(desk.statusBar.menusSet(), menus);
    EXPECT_TRUE(desk.newScripts().empty());
}

TEST_F(PageBridgeTest, OnlyHttpsLinksOpen) {
    // Other schemes, a missing host and a space in the address each keep a link from opening.
    for (auto url : {"http://tesk.example/a", "javascript:alert(1)", "file:///etc/passwd",
                     "https://", "https://tesk.example/a b", "tesk://lesson"})
        desk.post({{"type", "openURL"}, {"url", url}});
    desk.post({{"type", "openURL"}, {"url", 5}});
    EXPECT_TRUE(desk.workspace->openedURLs().empty());
    desk.post({{"type", "openURL"}, {"url", "https://tesk.example/help?x=1#top"}});
    // The address is passed on as written, with its scheme still in capitals.
    desk.post({{"type", "openURL"}, {"url", "HTTPS://tesk.example/A"}}); // schemes ignore case
    EXPECT_EQ(
        desk.workspace->openedURLs(),
        (std::vector<std::string>{"https://tesk.example/help?x=1#top", "HTTPS://tesk.example/A"}));
}

TEST_F(PageBridgeTest, WordsInstallTheLearnersListItemByItem) {
    // Stores a translation first, so the words message below has something to forget.
    desk.post({{"type", "sentences"}, {"results", {{{"text", "old"}, {"parts", json::array()}}}}});
    ASSERT_EQ(app().view().state.sentences.count("old"), 1u);
    // Each item is judged alone. "en", "zh" and "yue" are required, so "dog" drops out, as does
    // the bare string. "py" is optional, so its wrong type does not cost "tree" its place.
    desk.post({{"type", "words"},
               {"words",
                {{{"en", "cat"}, {"zh", "猫"}, {"yue", "貓"}, {"isNew", true}},
                 {{"en", "dog"}, {"zh", "狗"}},                            // no "yue": skipped
                 {{"en", "tree"}, {"zh", "树"}, {"yue", "樹"}, {"py", 3}}, // py of the wrong type
                 "book"}},
               {"smartWords", true},
               {"lang", "zh"}});
    // The reference stays good for the second message too, because the glossary is changed in
    // place.
    auto& g = app().view().glossary;
    EXPECT_EQ(g.yours, (std::unordered_set<std::string>{"cat", "tree"}));
    EXPECT_EQ(g.fresh, std::unordered_set<std::string>{"cat"});
    EXPECT_FALSE(g.every);
    EXPECT_TRUE(g.smart);
    EXPECT_FALSE(app().view().state.sentencesOn);
    EXPECT_FALSE(app().view().scanner.collectTexts);
    EXPECT_TRUE(
        app().view().state.sentences.empty()); // no "sentences": sentence overlays off, forgotten
    EXPECT_EQ(desk.settings.string("lang"), "zh");

    // The flags are taken anew from each message: "smartWords" is missing this time, so smart
    // turns off again.
    desk.post({{"type", "words"}, {"every", true}, {"sentences", true}});
    EXPECT_TRUE(g.every);
    EXPECT_FALSE(g.smart);
    EXPECT_TRUE(app().view().state.sentencesOn);
    // The scanner collects whole texts only while sentences are on, so both flags have to move
    // together.
    EXPECT_TRUE(app().view().scanner.collectTexts);
}

TEST_F(PageBridgeTest, SentenceTranslationsBecomeSyllables) {
    desk.settings.set("lang", "zh");
    // Only the first result has both a text and parts. Its parts give one syllable for the word
    // with a reading and three for the characters of the one without, while the 7 is skipped: four
    // in all.
    desk.post({{"type", "sentences"},
               {"results",
                {{{"text", "I like tea"},
                  {"parts", {{{"text", "我"}, {"roman", "wǒ"}}, {{"text", "喜欢茶"}}, 7}}},
                 {{"text", "no parts"}},
                 {{"parts", json::array()}}}}});
    auto& s = app().view().state.sentences;
    ASSERT_EQ(s.size(), 1u);
    auto& syllables = s.at("I like tea");
    ASSERT_EQ(syllables.size(), 4u);
    // The tone comes from the mark in the reading: the one in "wǒ" is the third tone. Without a
    // reading the tone is 0.
    EXPECT_EQ(syllables[0], (Syllable{"我", "wǒ", 3}));
    EXPECT_EQ(syllables[1], (Syllable{"喜", "", 0})); // no reading: one per character
    EXPECT_EQ(syllables[3], (Syllable{"茶", "", 0}));

    // The 501st stored sentence empties the store.
    json results = json::array();
    for (int i = 0; i < 500; ++i)
        results.push_back({{"text", std::to_string(i)}, {"parts", json::array()}});
    desk.post({{"type", "sentences"}, {"results", results}});
    EXPECT_TRUE(s.empty());
}

TEST_F(PageBridgeTest, SenseAnswersAndTheirCap) {
    auto& g = app().view().glossary;
    // Marks the text as asked. An answer takes it off that set even when it brings no picks.
    desk.handedGlossary->asked.insert(u"the bank");
    desk.post({{"type", "senses"},
               {"results",
                {{{"text", "the bank"}},
                 {{"text", "a bat"}, {"picks", {"bat (animal)", 3, nullptr}}},
                 {{"picks", {"x"}}}}}});
    EXPECT_FALSE(g.asked.count(u"the bank"));
    // Stops here if the text is missing, since at() would throw.
    ASSERT_TRUE(g.answers.count(u"a bat"));
    // A pick that is not a string becomes an empty one and keeps its place, so the picks still
    // line up with what was asked.
    EXPECT_EQ(g.answers.at(u"a bat"),
              (Glossary::Answers{"bat (animal)", std::nullopt, std::nullopt}));
    json results = json::array();
    // "a bat" already has its answer, so the last of these 400 is the 401st.
    for (int i = 0; i < 400; ++i)
        results.push_back({{"text", std::to_string(i)}, {"picks", json::array()}});
    desk.post({{"type", "senses"}, {"results", results}});
    EXPECT_TRUE(g.answers.empty()); // the 401st answer emptied them
}

TEST_F(PageBridgeTest, AppsOffAndTheInstalledApplications) {
    desk.post({{"type", "appsOff"}, {"ids", {"org.example.Game"}}});
    EXPECT_EQ(app().view().scanner.off, std::set<std::string>{"org.example.Game"});
    // A mixed list is not taken in part. It counts as no list, and that clears the set, just as
    // the message without "ids" does below.
    desk.post({{"type", "appsOff"}, {"ids", {"org.example.Notes", 4}}}); // mixed: absent
    EXPECT_TRUE(app().view().scanner.off.empty());
    desk.post({{"type", "appsOff"}, {"ids", {"org.example.Game"}}});
    desk.post({{"type", "appsOff"}});
    EXPECT_TRUE(app().view().scanner.off.empty());

    desk.workspace->installed = {
        {"org.example.Notes", "Notes", {'P', 'N', 'G'}},
        {"app.tesk.Tesk", "Tesk", {}},        // this program
        {"org.example.Notes", "Notes 2", {}}, // seen already
        {"org.example.Game", "Game \"X\"", {}},
    };
    // Background work is held back to show that the applications are read there: no script may
    // appear until it is released.
    desk.loop.holdBackground(true);
    desk.post({{"type", "listApps"}});
    EXPECT_EQ(desk.loop.heldBackgroundCount(), 1u);
    EXPECT_TRUE(desk.newScripts().empty());
    desk.loop.releaseBackground();
    // The finished list comes back through the loop, so the loop has to run before the script is
    // there.
    desk.loop.runUntilIdle();
    auto scripts = desk.newScripts();
    ASSERT_EQ(scripts.size(), 1u);
    auto apps = between(scripts[0], "TeskApps.setInstalled(", ")");
    // An identifier seen twice keeps its first name. The icon bytes P, N, G are 0x50 0x4E 0x47,
    // which in base64 is "UE5H"; no icon gives an empty string, not an empty data address.
    EXPECT_EQ(apps, json::parse(R"([
        {"id": "org.example.Notes", "name": "Notes", "icon": "data:image/png;base64,UE5H"},
        {"id": "org.example.Game", "name": "Game \"X\"", "icon": ""}])"));
}

TEST(PageBridgeApps, OwnApplicationIsLeftOutWithoutAProcessIdentifier) {
    Desk desk;
    desk.process.identifier_.reset(); // launch falls back to the configured identifier
    desk.settings.set("welcomed", true);
    desk.workspace->installed = {{build::AppBundleID, "Tesk", {}},
                                 {"org.example.Notes", "Notes", {}}};
    desk.launch();
    desk.pageLoads();
    desk.loop.runUntilIdle();
    std::vector<std::string> lists;
    // No "listApps" was posted here; the program sends the list by itself once the page has
    // loaded.
    for (auto& script : desk.scripts())
        if (script.rfind("TeskApps.setInstalled(", 0) == 0) lists.push_back(script);
    // Compared as text, which works because the JSON library writes the keys of an object in
    // alphabetical order: icon, id, name.
    EXPECT_EQ(
        lists,
        std::vector<std::string>{
            R"(TeskApps.setInstalled([{"icon":"","id":"org.example.Notes","name":"Notes"}]))"});
}

TEST_F(PageBridgeTest, NotificationsNeedAuthorisation) {
    desk.post({{"type", "notify"}, {"body", "Time to practise"}});
    desk.loop.runUntilIdle();
    ASSERT_EQ(desk.notifications.posted().size(), 1u);
    auto& n = desk.notifications.posted()[0];
    // The message had neither title nor target, so "Tesk" and the view "today" were filled in.
    EXPECT_EQ(n.title, "Tesk");
    EXPECT_EQ(n.body, "Time to practise");
    EXPECT_EQ(n.userInfo, json({{"open", "today"}}));
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(n.identifier.size(), 36u);
    desk.notifications.granted = false;
    desk.post({{"type", "notify"}, {"title", "T"}, {"body", "B"}, {"open", "lesson"}});
    desk.loop.runUntilIdle();
    EXPECT_EQ(desk.notifications.posted().size(), 1u);
    // Permission is asked for with each notification and not remembered, so withdrawing it takes
    // effect on the next one.
    EXPECT_EQ(desk.notifications.requests(), 2);
}

TEST_F(PageBridgeTest, TheBrowserListShowsABrowserOnWhileItsExtensionReports) {
    desk.browserApps.installed["google-chrome"] = "/opt/google/chrome/chrome";
    // The page's list: the one browser's state, from the last list script.
    auto chromeState = [&](const json& message) -> json {
        desk.post(message);
        // The list does not come within the post itself, so the loop has to run first.
        desk.loop.runUntilIdle();
        auto scripts = desk.newScripts();
        // Text in place of a state, so that a missing or unexpected list makes the comparison fail
        // with something readable.
        if (scripts.empty()) return "<no list>";
        auto list = between(scripts.back(), "TeskBrowsers.set(", ")");
        if (list.size() != 1) return list;
        return list[0]["state"];
    };
    json browsers = {{"type", "browsers"}};
    // The browser is installed but no extension has reported yet.
    EXPECT_EQ(chromeState(browsers), "soon");

    // The Chrome extension reports itself through the socket, as its relay does.
    auto reply = desk.askSocket(R"({"type":"extension","browser":"chrome"})"
                                "\n");
    ASSERT_FALSE(reply.empty());
    EXPECT_EQ(json::parse(reply)["ok"], true);
    EXPECT_EQ(chromeState(browsers), "on");
    // "addExtension" for a browser that is not there: no message, a fresh list.
    EXPECT_EQ(chromeState({{"type", "addExtension"}, {"browser", 5}}), "on");
    // Without a report for 90 seconds the extension no longer counts.
    desk.loop.advance(91);
    EXPECT_EQ(chromeState(browsers), "soon");
}

TEST_F(PageBridgeTest, TooDeeplyNestedMessagesAreIgnored) {
    // The loop wraps this empty array 100 times, which makes 101 levels. The message would be
    // valid otherwise, so its depth alone decides.
    json deep = json::array();
    for (int i = 0; i < 100; ++i)
        deep = json::array({deep});
    desk.post({{"type", "lang"}, {"lang", "zh"}, {"extra", deep}});
    EXPECT_FALSE(desk.settings.value("lang"));
    // The same unknown member with two levels is accepted, so "extra" itself was not what got the
    // first message ignored.
    desk.post({{"type", "lang"}, {"lang", "zh"}, {"extra", json::array({json::array()})}});
    EXPECT_EQ(desk.settings.string("lang"), "zh");
}

TEST_F(PageBridgeTest, ExtensionLinkCallbacks) {
    auto& bridge = app().view().bridge;
    desk.post({{"type", "status"}, {"account", "ann@example.org"}});
    EXPECT_TRUE(bridge.account().signedIn);

    // Handoff: the page's answer, each member only when it is a string.
    desk.web.responder = [](const std::string& body) -> std::optional<json> {
        // The script text tells the two questions apart: the handoff names its path, the voice
        // question does not.
        if (body.find("/v1/handoff") != std::string::npos)
            return json{{"code", "abc"}, {"message", 4}};
        return json{{"low", 80}, {"median", 120}, {"high", 200}};
    };
    std::optional<std::string> code, message;
    bridge.handoff([&](auto c, auto m) {
        code = c;
        message = m;
    });
    EXPECT_EQ(code, "abc");
    EXPECT_FALSE(message);
    EXPECT_EQ(desk.page().asyncBodies().back(),
              "try { const r = await Tesk.api('POST', '/v1/handoff', {}); return { code: r.code "
              "}; } catch (e) { return { message: e.message }; }");

    // Voice: a profile is stored in the page; without one the page's is read.
    std::vector<std::optional<json>> replies;
    // Storing a profile answers at once with nothing; only the call without a profile asks the
    // page.
    bridge.voice(json{{"low", 1}}, [&](auto r) { replies.push_back(r); });
    EXPECT_EQ(desk.newScripts(), std::vector<std::string>{"TeskVoice.setProfile({\"low\":1})"});
    bridge.voice(std::nullopt, [&](auto r) { replies.push_back(r); });
    EXPECT_EQ(desk.page().asyncBodies().back(),
              "const p = TeskVoice.profile(); return p ? { low: p.low, median: p.median, high: "
              "p.high } : null;");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(replies[0]);
    EXPECT_EQ(replies[1], json({{"low", 80}, {"median", 120}, {"high", 200}}));
    // The page answers null when it has no profile, and the caller must get an empty answer and
    // not a JSON null.
    desk.web.responder = [](const std::string&) -> std::optional<json> { return json(); };
    bridge.voice(std::nullopt, [&](auto r) { replies.push_back(r); });
    EXPECT_FALSE(replies[2]);

    // Words a browser showed today count, and the page hears of them.
    auto today = desk.loop.today().text();
    bridge.tesked(today, {"cat", "dog"});
    // Words of another day still go to the page but are not added to today's set.
    bridge.tesked("1999-01-01", {"tree"});
    EXPECT_EQ(app().view().state.teskedToday, (std::set<std::string>{"cat", "dog"}));
    // The "?." in these scripts makes them do nothing on a page that has no TeskBrain or no met
    // function.
    EXPECT_EQ(desk.newScripts(),
              (std::vector<std::string>{
                  "globalThis.TeskBrain?.met?.([\"" + today + "\"].at(0), [\"cat\",\"dog\"])",
                  "globalThis.TeskBrain?.met?.([\"1999-01-01\"].at(0), [\"tree\"])"}));

    // Ask through the page.
    desk.web.responder = [](const std::string&) -> std::optional<json> { return true; };
    // Empty until the callback runs, so an answer that never came would not pass for a no.
    std::optional<bool> yes;
    bridge.ask("Link?", "Link Firefox?", "Link", "Not now", [&](bool y) { yes = y; });
    EXPECT_EQ(yes, true);
}

TEST(PageBridgeGone, CallbacksAnswerEmptyOnceTheControllerIsGone) {
    Desk desk;
    desk.settings.set("welcomed", true);
    desk.launch();
    // Copies of the callbacks as a peer might still hold them.
    auto bridgeAsk = desk.app->view().bridge.ask;
    auto account = desk.app->view().bridge.account;
    auto onMessage = desk.app->view().appWindow.onMessage;
    // Expires only if the copies above do not own the controller. A callback holding a strong
    // reference would keep it alive and fail the check below.
    std::weak_ptr<app::AppDelegate> weak = desk.app;
    // Keep the parts alive but let the controller go: only the callbacks stay.
    desk.app.reset();
    ASSERT_TRUE(weak.expired());
    std::optional<bool> yes;
    // The asker still gets an answer, a plain no, and is not left waiting on a controller that has
    // gone.
    bridgeAsk("t", "x", "y", "n", [&](bool y) { yes = y; });
    EXPECT_EQ(yes, false);
    EXPECT_FALSE(account().signedIn);
    // A late message is dropped: the settings still exist and would show a stored language.
    onMessage(json{{"type", "lang"}, {"lang", "zh"}});
    EXPECT_FALSE(desk.settings.value("lang"));
    desk.loop.advance(3); // timers of the gone controller do nothing
}

} // namespace
} // namespace tesk::test
