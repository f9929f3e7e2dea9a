/*
 * Starts the whole program on the simulated platform parts of a Desk and checks what a launch sets
 * up and how links, shortcuts, clicks and trust changes travel from there to the page. A test
 * first prepares settings and simulated state, then launches, then causes events and reads the
 * logs and the scripts sent to the page. Scripts wait until pageLoads(), and newScripts() hands
 * over those since its last call, so many tests call it once just to drop what the launch sent.
 * Time passes through loop.advance(). Two desks sharing one workspace and one loop act as two
 * running copies.
 */
#include "Desk.h"

namespace tesk::test {
namespace {

using platform::ActivationPolicy;

// Without a "welcomed" setting the launch counts as the first one, so the window opens and the
// program comes to the front once.
TEST(Launch, FirstLaunchShowsTheWindowAndWiresEverything) {
    Desk desk;
    auto& app = desk.launch();
    EXPECT_TRUE(desk.statusBar.hasItem());
    ASSERT_NE(desk.web.window(), nullptr);
    EXPECT_TRUE(desk.page().isVisible());
    EXPECT_EQ(desk.program.activations(), 1);
    // With a default of true, false can only come from a stored value: the launch writes the flag
    // even when it was absent.
    EXPECT_FALSE(desk.settings.boolValue("reopenWindow", true));
    EXPECT_EQ(desk.program.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(desk.program.mainMenu(), app::AppDelegate::mainMenu());
    EXPECT_TRUE(app.view().overlay);
    EXPECT_TRUE(app.view().bridge.listening());
    EXPECT_EQ(desk.input.count(), 2u); // the activity monitor and the picture reader's
    EXPECT_EQ(desk.workspace->observers(), 1u);
    // The tick timer: 0.25 s with 0.05 s tolerance, beside the 5 s trust watch.
    bool tick = false, watch = false;
    // The flags are gathered over all timers, so the test does not depend on the order in which
    // they were started.
    for (auto& t : desk.loop.timers()) {
        tick = tick || (t.repeats && t.interval == 0.25 && t.tolerance == 0.05);
        watch = watch || (t.repeats && t.interval == 5.0);
    }
    EXPECT_TRUE(tick);
    EXPECT_TRUE(watch);
    // No shortcut was configured, so this is the default one that the launch line below names.
    EXPECT_EQ(desk.hotkeys.active().size(), 1u);
    EXPECT_EQ(desk.logs.back(), "launch: accessibility allowed, on, lesson shortcut ⌃⌥⌘L");

    // Scripts wait for the page; after the load it hears the host state and
    // the shortcut again.
    EXPECT_TRUE(desk.scripts().empty());
    desk.pageLoads();
    auto scripts = desk.newScripts();
    // The size check guards the index size() - 2, which would wrap round on a shorter list.
    // rfind(text, 0) can match only at position 0, so it tests how a script begins.
    ASSERT_GE(scripts.size(), 4u);
    EXPECT_EQ(scripts[0].rfind("teskHostState({ serviceOn: true, paused: false })", 0), 0u);
    EXPECT_EQ(scripts[scripts.size() - 2].rfind("teskHostShortcut(", 0), 0u);
    // The host state is sent twice, first and last, with the shortcut just before the second
    // sending.
    EXPECT_EQ(scripts.back(), scripts[0]);
}

// A returning learner gets no window at launch unless "reopenWindow" was left set by a relaunch.
TEST(Launch, WindowOnlyWhenNotWelcomedOrAfterARelaunch) {
    {
        Desk desk;
        desk.settings.set("welcomed", true);
        desk.launch();
        EXPECT_FALSE(desk.page().isVisible());
        EXPECT_EQ(desk.program.activations(), 0);
    }
    {
        Desk desk;
        desk.settings.set("welcomed", true);
        desk.settings.set("reopenWindow", true);
        desk.launch();
        EXPECT_TRUE(desk.page().isVisible());
        // The flag serves one launch: it is stored as false once used, or each later launch would
        // open the window again.
        EXPECT_FALSE(desk.settings.boolValue("reopenWindow", true));
    }
}

// Only a stored JSON false takes the program out of the Dock. A string such as "no" is not a
// boolean and counts like a missing value, which means true.
TEST(Launch, DockPresenceFollowsInDock) {
    for (auto [value, policy] :
         std::vector<std::pair<json, ActivationPolicy>>{{json(false), ActivationPolicy::accessory},
                                                        {json(true), ActivationPolicy::regular},
                                                        {json("no"), ActivationPolicy::regular},
                                                        {json(), ActivationPolicy::regular}}) {
        Desk desk;
        // A null in the table stands for a setting that was never stored.
        if (!value.is_null()) desk.settings.set("inDock", value);
        // Creating the program is enough; the policy is already set before any launch.
        desk.create();
        EXPECT_EQ(desk.program.activationPolicy(), policy) << value;
    }
}

TEST(Launch, LaunchLineNamesPauseTrustAndATakenShortcut) {
    Desk desk;
    desk.settings.set("on", false);
    desk.ax.setTrusted(false);
    // 0x1900 is 6400. Key 37 with these modifiers is the default shortcut, so its registration
    // fails at launch and the log line says so.
    desk.hotkeys.refuse(37, 0x1900);
    auto& app = desk.launch();
    EXPECT_TRUE(app.view().lessonShortcut.shortcutTaken());
    EXPECT_EQ(desk.logs.back(),
              "launch: accessibility not allowed, paused, lesson shortcut ⌃⌥⌘L (taken by "
              "another app)");

    Desk off;
    // The string "off" in place of a key and modifiers object turns the shortcut off, so nothing
    // is registered.
    off.settings.set("lessonShortcut", "off");
    off.launch();
    EXPECT_EQ(off.logs.back(), "launch: accessibility allowed, on, lesson shortcut off");
    EXPECT_TRUE(off.hotkeys.active().empty());
}

TEST(Launch, ASecondCopyHandsOverAndEnds) {
    // The shared workspace lets the second copy find the first among the running programs, and the
    // shared loop moves both through the same time.
    auto workspace = std::make_shared<platform::sim::SimWorkspace>();
    platform::sim::SimLoop loop;
    Desk first(workspace, &loop);
    first.settings.set("welcomed", true);
    first.launch();
    Desk second(workspace, &loop);
    // The second copy needs its own process number and path; the first keeps 4242 and
    // /opt/tesk/bin/tesk from its Desk, which the checks below expect.
    second.process.pid_ = 5151;
    second.process.location_ = "/opt/tesk-copy/bin/tesk";
    auto& app = second.launch();

    ASSERT_TRUE(app.view().state.runningCopy);
    EXPECT_EQ(app.view().state.runningCopy->pid, 4242);
    EXPECT_EQ(second.logs, std::vector<std::string>{
                               "another Tesk is running (/opt/tesk/bin/tesk): handing over to it"});
    // The first copy was welcomed and so did not activate itself at launch; the one activation
    // comes from the handover.
    EXPECT_EQ(first.program.activations(), 1);
    EXPECT_FALSE(second.statusBar.hasItem());
    EXPECT_FALSE(app.view().overlay);
    EXPECT_FALSE(app.view().bridge.listening());
    EXPECT_EQ(second.web.created(), 0);
    // While it waits to end, the second copy must not react to a reopen or offer a Dock menu, or
    // the learner would see two windows. The second count of created pages confirms that the
    // reopen made none.
    EXPECT_EQ(app.applicationShouldHandleReopen(false), false);
    EXPECT_FALSE(second.program.dockMenu());
    EXPECT_EQ(second.web.created(), 0);
    // The copy ends 1.5 s after its launch: at 1.4 s it still runs, 0.1 s later it is gone.
    loop.advance(1.4);
    EXPECT_FALSE(second.program.terminated());
    loop.advance(0.1);
    EXPECT_TRUE(second.program.terminated());
    EXPECT_FALSE(first.program.terminated());
}

TEST(Launch, ALinkGivenToASecondCopyReachesTheFirst) {
    auto workspace = std::make_shared<platform::sim::SimWorkspace>();
    platform::sim::SimLoop loop;
    Desk first(workspace, &loop);
    first.settings.set("welcomed", true);
    first.launch();
    loop.runUntilIdle();
    first.pageLoads();
    // Drops the scripts of the first copy's own launch, so that the exact comparison at the end
    // sees only the link.
    first.newScripts();
    Desk second(workspace, &loop);
    second.process.pid_ = 5151;
    second.launch();
    // The link arrives after the second copy has decided to hand over, so it has to be forwarded
    // and not opened there.
    second.program.openURLs({"tesk://lesson"});
    loop.runUntilIdle();
    EXPECT_TRUE(contains(second.logs, "tesk:// link passed to the running Tesk"));
    EXPECT_TRUE(second.program.terminated());
    EXPECT_TRUE(contains(first.logs, "start a lesson: url"));
    // The forwarded link gives the same script as one opened directly, with the source still
    // 'url'.
    EXPECT_EQ(first.newScripts(),
              std::vector<std::string>{"TeskBrain.open('lesson', { source: 'url' })"});
}

TEST(Launch, TrustChangesReachThePageAndMenuWithinFiveSeconds) {
    Desk desk;
    desk.settings.set("welcomed", true);
    desk.launch();
    desk.pageLoads();
    desk.newScripts();
    desk.ax.setTrusted(false);
    // One full period of the 5 s trust watch, so a single tick has to notice the change.
    desk.loop.advance(5.0);
    // Only serviceOn follows the lost trust. The learner's settings go out unchanged, each at its
    // default: three false and readScreens true.
    EXPECT_TRUE(contains(desk.newScripts(),
                         "teskHostState({ serviceOn: false, paused: false }); "
                         "Tesk.store.set('showRoman', false); Tesk.store.set('toneColours', "
                         "false); Tesk.store.set('matchColours', false); "
                         "Tesk.store.set('readScreens', true)"));
    ASSERT_TRUE(desk.statusBar.menu()->find("Allow Tesk to read the screen…"));
    EXPECT_FALSE(desk.program.terminated()); // no relaunch without the own prompt
}

TEST(Launch, GrantingTrustThroughThePromptRelaunches) {
    // The outcome is the same whether the spawn succeeds or fails: the program ends, with
    // "reopenWindow" stored for the next launch.
    for (bool spawnWorks : {true, false}) {
        Desk desk;
        desk.settings.set("welcomed", true);
        desk.ax.setTrusted(false);
        // A path with a space, a quote and a shell command in it, to show that the relaunch treats
        // it as plain data.
        desk.process.location_ = "/opt/my tesk/bin/tesk\"; rm -rf ~";
        desk.process.spawnWorks = spawnWorks;
        desk.launch();
        // Choosing the menu item brings up the program's own prompt; only trust granted after that
        // leads to a relaunch.
        ASSERT_TRUE(desk.statusBar.choose("Allow Tesk to read the screen…"));
        EXPECT_EQ(desk.ax.trustRequests(), 1);
        desk.loop.advance(3.0);
        EXPECT_FALSE(desk.program.terminated());
        desk.ax.setTrusted(true);
        // Trust comes at 3 s and is noticed by 4 s, before the 5 s watch has ticked once, so the
        // prompt must have started a quicker check.
        desk.loop.advance(1.0);
        EXPECT_TRUE(desk.program.terminated());
        EXPECT_TRUE(desk.settings.boolValue("reopenWindow"));
        ASSERT_EQ(desk.process.spawned().size(), 1u);
        EXPECT_EQ(desk.process.spawned()[0].program, "/bin/sh");
        // After -c and its script, sh takes "tesk" as $0 and the path as $1. The path is therefore
        // never parsed as shell text, and "$1" in quotes keeps its space. The sleep gives this
        // process time to end, since a copy that finds another one running hands over to it.
        EXPECT_EQ(desk.process.spawned()[0].arguments,
                  (std::vector<std::string>{"-c", "sleep 1; exec \"$1\"", "tesk",
                                            "/opt/my tesk/bin/tesk\"; rm -rf ~"}));
    }
}

// Three ways in for a running program whose window is closed: a reopen, the Dock menu and the
// shortcut.
TEST(Launch, ReopenShowsTheWindowAndTheHotkeyStartsALesson) {
    Desk desk;
    desk.settings.set("welcomed", true);
    desk.launch();
    desk.pageLoads();
    EXPECT_EQ(desk.program.reopen(false), true);
    EXPECT_TRUE(desk.page().isVisible());
    ASSERT_TRUE(desk.program.dockMenu());
    EXPECT_TRUE(desk.hotkeys.press(37, 0x1900));
    EXPECT_TRUE(contains(desk.logs, "start a lesson: shortcut"));
    EXPECT_TRUE(
        contains(desk.page().scripts(), "TeskBrain.open('lesson', { source: 'shortcut' })"));
}

TEST(Launch, OverlayClicksOpenSentencesAndOneWordLessons) {
    Desk desk;
    desk.settings.set("welcomed", true);
    auto& app = desk.launch();
    desk.pageLoads();
    desk.newScripts();
    // A read of the screen keeps the sentence around each drawn word.
    desk.showText({u"The cat sat."});
    // Puts "cat" in the learner's list, so that it is matched in the text just shown and its
    // sentence is kept.
    desk.postWords({"cat"});
    desk.newScripts();
    // The prefix "sentence:" marks a whole sentence; its quotes are dropped before it goes into
    // the script.
    app.view().overlay->onClick(entry("sentence:I \"like\" tea", "", "", "", ""));
    app.view().overlay->onClick(entry("cat", "猫", "", "", ""));
    // "dog" was not in the text on the screen, so its lesson opens without a context.
    app.view().overlay->onClick(entry("dog", "狗", "", "", ""));
    auto scripts = desk.newScripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0], "TeskBrain.open(\"sentence:I like tea\")");
    EXPECT_EQ(scripts[1], "TeskBrain.open([\"learn:cat\"].at(0), "
                          "{\"context\":{\"cat\":\"The cat sat.\"},\"fromScreen\":true})");
    EXPECT_EQ(scripts[2], "TeskBrain.open([\"learn:dog\"].at(0), {\"fromScreen\":true})");
}

TEST(Links, LessonAndSignInLinks) {
    Desk desk;
    desk.settings.set("welcomed", true);
    desk.launch();
    desk.pageLoads();
    desk.newScripts();
    std::string code40(40, 'a');
    struct Case {
        std::string url;
        std::optional<std::string> code; // the code adopted, if any
        std::string state = "00ff";
    };
    // The code may have neither 39 nor 61 characters, while 40 is fine, and the length counts
    // after percent-decoding: 39 letters and "%2D" make 40. A decoded quote or a broken escape
    // such as "%ZZ" refuses the link. When "code" comes twice the later one counts, as "code=x"
    // followed by a good code shows. The state must be lower-case and not empty, and both members
    // must stand in the fragment, not in the query.
    std::vector<Case> cases{
        {"tesk://signed-in#code=" + code40 + "&state=00ff", code40},
        {"tesk://signed-in#code=" + std::string(39, 'a') + "&state=00ff", std::nullopt},
        {"tesk://signed-in#code=" + std::string(61, 'a') + "&state=00ff", std::nullopt},
        {"tesk://signed-in#code=" + code40 + "&state=00FF", std::nullopt},
        {"tesk://signed-in#state=00ff", std::nullopt},
        {"tesk://signed-in#code=" + code40 + "&state=", std::nullopt},
        {"tesk://signed-in?code=" + code40 + "&state=00ff", std::nullopt}, // no fragment
        {"tesk://signed-in#code=" + std::string(39, 'b') + "%2D&state=00ff",
         std::string(39, 'b') + "-"},
        {"tesk://signed-in#code=x&&code=" + code40 + "&junk&state=00ff", code40},
        {"tesk://signed-in#code=" + code40 + "&code=%ZZ&state=00ff", std::nullopt},
        {"tesk://signed-in#code=" + code40 + "%22&state=00ff", std::nullopt},
        {"http://signed-in#code=" + code40 + "&state=00ff", std::nullopt},
        {"tesk://Signed-In#code=" + code40 + "&state=00ff", std::nullopt},
        // Schemes ignore case; the authority must be the bare host.
        {"TESK://signed-in#code=" + code40 + "&state=00ff", code40},
        {"tesk://signed-in:443#code=" + code40 + "&state=00ff", std::nullopt},
        {"tesk://me@signed-in#code=" + code40 + "&state=00ff", std::nullopt},
        // Leading "=" signs of a member drop out; a member needs a value.
        {"tesk://signed-in#=code=" + code40 + "&state=00ff", code40},
        {"tesk://signed-in#==code=" + code40 + "&=state=00ff", code40},
        {"tesk://signed-in#code=" + code40 + "&state=00ff&state=", code40},
        {"tesk://signed-in#code==" + code40 + "&state=00ff", std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The window is closed before each case, so its visibility afterwards tells whether this
        // link opened it.
        desk.page().close();
        // Only the first link of a batch is handled: the lesson link behind it gives no script,
        // even when the first one is refused.
        desk.program.openURLs({c.url, "tesk://lesson"});
        auto scripts = desk.newScripts();
        if (!c.code) {
            EXPECT_TRUE(scripts.empty());
            EXPECT_FALSE(desk.page().isVisible());
            continue;
        }
        ASSERT_EQ(scripts.size(), 1u);
        EXPECT_TRUE(desk.page().isVisible());
        EXPECT_EQ(scripts[0],
                  "Tesk.adoptCode(...[\"" + *c.code + "\",\"" + c.state +
                      "\"]).then((ok) => { if (ok) { Tesk.store.set('onboarded', true); "
                      "Tesk.store.set('opening', true); location.hash = 'today'; "
                      "location.reload(); } })");
    }
    // Path, query and fragment do not matter for the lesson link, nor does the case of the scheme.
    for (auto url : {"tesk://lesson/x?y=1", "TESK://lesson", "Tesk://lesson#now"}) {
        desk.program.openURLs({url});
        EXPECT_EQ(desk.newScripts(),
                  std::vector<std::string>{"TeskBrain.open('lesson', { source: 'url' })"})
            << url;
    }
    EXPECT_TRUE(contains(desk.logs, "start a lesson: url"));
    // An empty batch must be harmless; a script from it would show in the last check of this test.
    desk.program.openURLs({});
    // Only the bare host "lesson" is the lesson link.
    for (auto url : {"tesk://other", "tesk://lesson:80", "tesk://lesson:", "tesk://user@lesson",
                     "tesk://@lesson", "tesk://LESSON", "tesk:lesson", "tesk:///lesson"})
        desk.program.openURLs({url});
    EXPECT_TRUE(desk.newScripts().empty());
}

TEST(Links, TheTextServiceSavesTheFirst200Characters) {
    Desk desk;
    desk.settings.set("welcomed", true);
    desk.launch();
    desk.pageLoads();
    desk.newScripts();
    // No text and text of white space alone do nothing; not even the window appears.
    desk.program.serviceText(std::nullopt);
    desk.program.serviceText(" \n\t ");
    EXPECT_TRUE(desk.newScripts().empty());
    EXPECT_FALSE(desk.page().isVisible());

    std::string long500;
    for (int i = 0; i < 250; ++i)
        long500 += "é"; // 250 characters, 500 bytes
    for (int i = 0; i < 250; ++i)
        long500 += "x";
    // The white space is trimmed before the cut, or the line break and two spaces would use up 3
    // of the 200 characters. The cut counts characters: 200 times "é" is 400 bytes, while a cut at
    // 200 bytes would leave only 100 of them.
    desk.program.serviceText("\n  " + long500 + "  \n");
    auto scripts = desk.newScripts();
    ASSERT_EQ(scripts.size(), 1u);
    std::string first200;
    for (int i = 0; i < 200; ++i)
        first200 += "é";
    EXPECT_EQ(scripts[0], "TeskSave.open({ text: [\"" + first200 +
                              "\"].at(0), onDone: () => { state.data = "
                              "Tesk.store.get('progress'); render(); } })");
    EXPECT_TRUE(desk.page().isVisible());
    // Quotes and backslashes are escaped as JSON, so the text stays inside its string in the
    // script.
    desk.program.serviceText("say \"</script>\" \\ now");
    EXPECT_EQ(desk.newScripts()[0],
              "TeskSave.open({ text: [\"say \\\"</script>\\\" \\\\ now\"].at(0), onDone: () => "
              "{ state.data = Tesk.store.get('progress'); render(); } })");
}

TEST(Links, NotificationClicksOpenTheirView) {
    Desk desk;
    desk.settings.set("welcomed", true);
    desk.launch();
    desk.loop.runUntilIdle();
    desk.pageLoads();
    desk.newScripts();
    EXPECT_TRUE(desk.notifications.click(json{{"open", "lesson"}}));
    // An "open" that is not a string, or is missing, falls back to "today".
    EXPECT_TRUE(desk.notifications.click(json{{"open", 3}}));
    EXPECT_TRUE(desk.notifications.click(json::object()));
    desk.loop.runUntilIdle();
    EXPECT_EQ(desk.newScripts(),
              (std::vector<std::string>{"TeskBrain.open(\"lesson\")", "TeskBrain.open(\"today\")",
                                        "TeskBrain.open(\"today\")"}));
    EXPECT_EQ(desk.notifications.present(), 18u);
}

} // namespace
} // namespace tesk::test
