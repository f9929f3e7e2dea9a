/*
 * Checks the status bar menu and what follows from it: titles, icons, badge, stored settings and
 * the scripts sent to the page. Each test launches a fresh simulated desktop as a returning user,
 * changes settings, words or permissions, then chooses an entry by its title and reads the results
 * back from the desk. Scripts are read through newScripts, which hands over only those sent since
 * its last call, so some tests call it once beforehand to discard earlier ones. The main menu, the
 * Dock menu and the delayed rebuild on opening are covered at the end.
 */
#include "Desk.h"

namespace tesk::test {
namespace {

using platform::ActivationPolicy;
using platform::Menu;
using platform::MenuItem;

// The desk is a member, so settings, scripts and counters start afresh for each test. The helpers
// dereference what the launch creates and can't be used before SetUp has run.
class StatusMenuTest : public ::testing::Test {
protected:
    void SetUp() override { desk.launchReturning(); }
    app::AppDelegate& app() { return *desk.app; }
    // Asks the status bar anew on each call, so it gives the current menu after a rebuild. Don't
    // keep the reference across a choice or a call to buildMenu.
    const Menu& menu() { return *desk.statusBar.menu(); }
    // Separators become "--", so one list can check both the order and the grouping.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (auto& item : menu().items)
            out.push_back(item.separator ? "--" : item.title);
        return out;
    }
    // A missing title fails the test but still returns an empty item, so the checks after it run
    // without a null pointer. That item is static because the caller receives a reference that
    // must outlive the call.
    const MenuItem& item(const std::string& title) {
        auto* found = menu().find(title);
        EXPECT_NE(found, nullptr) << title;
        static MenuItem none;
        return found ? *found : none;
    }

    Desk desk;
};

TEST_F(StatusMenuTest, AFreshMenuInItsOrder) {
    std::vector<std::string> expected{"🇭🇰 Cantonese is tesking in",
                                      "Start a lesson",
                                      "Friends",
                                      "Open Tesk",
                                      "Hide from Dock",
                                      "--",
                                      "Pause",
                                      "--"};
    // The languages come from the same list as the app uses, so a new one needs no change here.
    // Only Cantonese gets the suffix.
    for (auto& l : Lang::all())
        expected.push_back(l.flag + " " + l.name + (l.code == "yue" ? " (spoken)" : ""));
    for (auto t : {"--", "Show Jyutping above", "Colour by tone", "Match app colours",
                   "Read apps that hide their text", "--", "Last scan: 0 words, 0 ms", "Quit Tesk"})
        expected.push_back(t);
    EXPECT_EQ(titles(), expected);

    EXPECT_FALSE(item("🇭🇰 Cantonese is tesking in").enabled);
    EXPECT_EQ(item("🇭🇰 Cantonese (spoken)").state, MenuItem::State::on);
    EXPECT_EQ(item("🇭🇰 Cantonese (spoken)").representedObject, json("yue"));
    EXPECT_EQ(item("🇨🇳 Mandarin").state, MenuItem::State::off);
    EXPECT_EQ(item("Open Tesk").keyEquivalent, "o");
    EXPECT_EQ(item("Pause").keyEquivalent, "p");
    EXPECT_EQ(item("Quit Tesk").keyEquivalent, "q");
    EXPECT_FALSE(item("Quit Tesk").toController);
    auto& lesson = item("Start a lesson");
    EXPECT_EQ(lesson.keyEquivalent, "l");
    EXPECT_EQ(lesson.modifiers, platform::controlKey | platform::optionKey | platform::commandKey);
    EXPECT_EQ(lesson.toolTip, "Press ⌃⌥⌘L in any app");
    EXPECT_EQ(item("Match app colours").toolTip,
              "Reads the colour behind each word from the screen (needs Screen Recording). "
              "Nothing is saved or sent.");
    EXPECT_EQ(item("Read apps that hide their text").toolTip,
              "Some apps, like games, don't share their words. Tesk reads them from a picture of "
              "the window (needs Screen Recording). Nothing is saved or sent.");
    // Reading screens is on by default, but only shown on with the permission.
    EXPECT_EQ(item("Read apps that hide their text").state, MenuItem::State::on);
    desk.capture.setAllowed(false);
    // Both settings are now on while the permission is missing. The menu is built again so that
    // its states are worked out from this combination, and both entries must show off.
    desk.settings.set("matchColours", true);
    app().buildMenu();
    EXPECT_EQ(item("Read apps that hide their text").state, MenuItem::State::off);
    EXPECT_EQ(item("Match app colours").state, MenuItem::State::off);

    EXPECT_EQ(desk.statusBar.title(), "粵");
    EXPECT_EQ(desk.statusBar.toolTip(), "Tesk: 0 words tesked today");
    EXPECT_EQ(desk.program.icon(), desk.root / "res" / "tesk-mac-cantonese.png");
    // With no words counted there is no badge at all, rather than a zero.
    EXPECT_FALSE(desk.program.badge());
}

TEST_F(StatusMenuTest, StatusFromThePageAndPause) {
    desk.post({{"type", "status"},
               {"account", "ann@example.org"},
               {"title", "5 words tesked"},
               {"line", "2 to practise"},
               {"more", "Practise keeps words"},
               {"practise", {"cat", "dog"}},
               {"practiseLabel", "Practise 2 fading words"}});
    desk.showText({u"the cat"});
    // One word on screen that is also new gives the singular entry "Learn the new word on screen".
    desk.postWords({"cat"}, {"cat"});
    desk.newScripts();
    app().buildMenu();
    auto t = titles();
    // Guards the range of five taken from the front below.
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(t.begin(), t.begin() + 5),
        (std::vector<std::string>{"5 words tesked", "2 to practise", "Learn the new word on screen",
                                  "Practise 2 fading words", "Start a lesson"}));
    EXPECT_EQ(item("2 to practise").toolTip, "Practise keeps words");
    // The account sits second from the end, just above the last entry.
    EXPECT_EQ(t[t.size() - 2], "ann@example.org");

    ASSERT_TRUE(desk.statusBar.choose("Practise 2 fading words"));
    EXPECT_EQ(desk.newScripts(), std::vector<std::string>{"TeskBrain.open(\"learn:cat,dog\")"});

    ASSERT_TRUE(desk.statusBar.choose("Pause"));
    EXPECT_FALSE(desk.settings.boolValue("on", true));
    t = titles();
    // Pausing replaces the page's title and removes both offers tied to particular words, but
    // keeps its line and the general lesson. That line's tooltip changes too.
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 3),
              (std::vector<std::string>{"Tesk is paused", "2 to practise", "Start a lesson"}));
    EXPECT_EQ(item("2 to practise").toolTip, "Resume to let Cantonese tesk back into your day.");
    EXPECT_EQ(desk.statusBar.title(), "⏸");
    EXPECT_EQ(desk.statusBar.toolTip(), "Tesk is paused");
    EXPECT_EQ(desk.program.icon(), desk.root / "res" / "tesk-mac-paused.png");
    EXPECT_TRUE(item("Resume").enabled);
    auto scripts = desk.newScripts();
    ASSERT_FALSE(scripts.empty());
    // The last script tells the page about the pause; earlier ones may precede it.
    EXPECT_EQ(scripts.back().rfind("teskHostState({ serviceOn: true, paused: true })", 0), 0u);
}

TEST_F(StatusMenuTest, CountBadgeAndTitle) {
    app().addTesked({"cat"}, desk.loop.today().text());
    EXPECT_EQ(desk.statusBar.title(), "粵 1");
    EXPECT_EQ(desk.statusBar.toolTip(), "Tesk: 1 word tesked today");
    EXPECT_EQ(desk.program.badge(), "1");
    // Cat comes a second time and must not count twice: one word, then two more with one repeated,
    // makes 2 and not 3.
    app().addTesked({"dog", "cat"}, desk.loop.today().text());
    EXPECT_EQ(desk.statusBar.toolTip(), "Tesk: 2 words tesked today");
    EXPECT_EQ(desk.settings.value("tesked:" + desk.loop.today().text()),
              json::array({"cat", "dog"}));
    // The two words stay stored for today, yet switching off removes the badge.
    desk.settings.set("on", false);
    app().updateIcons();
    EXPECT_FALSE(desk.program.badge());
}

// All twelve words are kept as new, but the menu entry and the lesson it opens stop at ten, w0 to
// w9.
TEST_F(StatusMenuTest, TwelveNewWordsOfferALessonOnTheFirstTen) {
    std::vector<std::string> words;
    std::u16string line;
    for (int i = 0; i < 12; ++i) {
        words.push_back("w" + std::to_string(i));
        // The trailing space keeps the words apart; without it the line would run together as
        // w0w1w2.
        line += u"w" + toUtf16(std::to_string(i)) + u" ";
    }
    desk.showText({line});
    desk.postWords(words, words);
    // The order is that of the posted list. Sorting as text would put w10 before w2 and change
    // which ten are offered.
    ASSERT_EQ(app().view().state.newOnScreen, words);
    desk.newScripts();
    app().buildMenu();
    ASSERT_TRUE(desk.statusBar.choose("Learn all 10 new words on screen"));
    EXPECT_EQ(desk.newScripts(),
              std::vector<std::string>{"TeskBrain.open(\"learn:w0,w1,w2,w3,w4,w5,w6,w7,w8,w9\")"});
}

TEST_F(StatusMenuTest, ChoosingALanguageAsksThePage) {
    desk.page().close();
    // Cantonese is already the language, so choosing it sends nothing and leaves the window
    // closed.
    ASSERT_TRUE(desk.statusBar.choose("🇭🇰 Cantonese (spoken)"));
    EXPECT_TRUE(desk.newScripts().empty());
    EXPECT_FALSE(desk.page().isVisible());
    ASSERT_TRUE(desk.statusBar.choose("🇨🇳 Mandarin"));
    EXPECT_EQ(desk.newScripts(),
              std::vector<std::string>{"typeof switchLanguage === 'function' ? "
                                       "switchLanguage('zh') : teskSetLang('zh')"});
    EXPECT_TRUE(desk.page().isVisible());
    EXPECT_FALSE(desk.settings.value("lang")); // stored only when the page answers
    MenuItem odd;
    odd.action = "pickLang";
    odd.representedObject = "tlh";
    // Calls the action directly to pass a code of the test's own. The earlier script was already
    // taken, so the one found below is new: this code ends in a switch to 'zh'.
    app().menuAction(odd);
    EXPECT_EQ(desk.newScripts().back(),
              "typeof switchLanguage === 'function' ? switchLanguage('zh') : teskSetLang('zh')");
}

TEST_F(StatusMenuTest, DisplayToggles) {
    ASSERT_TRUE(desk.statusBar.choose("Show Jyutping above"));
    ASSERT_TRUE(desk.statusBar.choose("Colour by tone"));
    EXPECT_TRUE(desk.settings.boolValue("roman"));
    EXPECT_TRUE(desk.settings.boolValue("toneColours"));
    EXPECT_EQ(item("Colour by tone").state, MenuItem::State::on);
    ASSERT_TRUE(desk.statusBar.choose("Show Jyutping above"));
    // The default is true, so this passes only if false was really stored; a missing setting would
    // fail.
    EXPECT_FALSE(desk.settings.boolValue("roman", true));
    auto scripts = desk.newScripts();
    // The setting is called roman in the app but showRoman in the page, while toneColours has one
    // name in both.
    EXPECT_TRUE(contains(scripts, "Tesk.store.set('showRoman', true)"));
    EXPECT_TRUE(contains(scripts, "Tesk.store.set('toneColours', true)"));
    EXPECT_TRUE(contains(scripts, "Tesk.store.set('showRoman', false)"));
}

TEST_F(StatusMenuTest, ScreenTogglesNeverAssumeThePermission) {
    desk.capture.setAllowed(false);
    // Match app colours asks first; Cancel changes nothing.
    desk.web.responder = [](const std::string&) -> std::optional<json> { return false; };
    ASSERT_TRUE(desk.statusBar.choose("Match app colours"));
    ASSERT_EQ(desk.page().asyncBodies().size(), 1u);
    EXPECT_NE(desk.page().asyncBodies()[0].find("\"Match app colours?\"]"), std::string::npos);
    EXPECT_NE(desk.page().asyncBodies()[0].find("\"Continue\",\"Cancel\""), std::string::npos);
    // Cancel leaves the setting absent, not stored as false, and the system is never asked for
    // access.
    EXPECT_FALSE(desk.settings.value("matchColours"));
    EXPECT_EQ(desk.capture.accessRequests(), 0);
    desk.web.responder = [](const std::string&) -> std::optional<json> { return true; };
    ASSERT_TRUE(desk.statusBar.choose("Match app colours"));
    EXPECT_TRUE(desk.settings.boolValue("matchColours"));
    EXPECT_EQ(desk.capture.accessRequests(), 1);
    EXPECT_TRUE(contains(desk.newScripts(), "Tesk.store.set('matchColours', true)"));

    // Reading screens while on but without the permission stays on and asks again.
    ASSERT_TRUE(desk.statusBar.choose("Read apps that hide their text"));
    EXPECT_TRUE(desk.settings.boolValue("readScreens"));
    EXPECT_EQ(desk.capture.accessRequests(), 2);
    EXPECT_EQ(desk.newScripts().front(), "Tesk.store.set('readScreens', true)");
    // With the permission granted the entry is a plain toggle, off and then on, and the request
    // count stays at 2.
    desk.capture.setAllowed(true);
    ASSERT_TRUE(desk.statusBar.choose("Read apps that hide their text"));
    EXPECT_FALSE(desk.settings.boolValue("readScreens", true));
    ASSERT_TRUE(desk.statusBar.choose("Read apps that hide their text"));
    EXPECT_TRUE(desk.settings.boolValue("readScreens"));
    EXPECT_EQ(desk.capture.accessRequests(), 2);
}

TEST_F(StatusMenuTest, DockPresence) {
    ASSERT_TRUE(desk.statusBar.choose("Hide from Dock"));
    EXPECT_EQ(desk.program.activationPolicy(), ActivationPolicy::accessory);
    EXPECT_FALSE(desk.settings.boolValue("inDock", true));
    // Changed while the app is out of the Dock, so the icon checked after its return must follow
    // the new language.
    desk.settings.set("lang", "zh");
    ASSERT_TRUE(desk.statusBar.choose("Show in Dock"));
    EXPECT_EQ(desk.program.activationPolicy(), ActivationPolicy::regular);
    EXPECT_EQ(desk.program.icon(), desk.root / "res" / "tesk-mac-mandarin.png");
    EXPECT_TRUE(menu().find("Hide from Dock"));
}

TEST_F(StatusMenuTest, AMissingIconIsRetried) {
    fs::remove(desk.root / "res" / "tesk-mac-paused.png");
    desk.settings.set("on", false);
    app().updateIcons();
    // The paused icon can't be loaded, so the state still names the one shown before. Recording
    // "paused" here would make the next update look finished and skip the retry.
    EXPECT_EQ(app().view().state.shownIcon, "cantonese");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next update looks for it.
    std::ofstream(desk.root / "res" / "tesk-mac-paused.png") << "png";
    app().updateIcons();
    EXPECT_EQ(app().view().state.shownIcon, "paused");
}

TEST_F(StatusMenuTest, MainAndDockMenus) {
    auto main = app::AppDelegate::mainMenu();
    ASSERT_EQ(main.items.size(), 3u);
    std::vector<std::string> names;
    // Each top-level entry only holds its submenu: it has no action or key of its own and repeats
    // the submenu's title.
    for (auto& holder : main.items) {
        names.push_back(holder.title);
        EXPECT_TRUE(holder.action.empty());
        EXPECT_TRUE(holder.keyEquivalent.empty());
        ASSERT_EQ(holder.submenu.size(), 1u);
        EXPECT_EQ(holder.submenu[0].title, holder.title);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Tesk", "Edit", "Window"}));
    auto& tesk = main.items[0].submenu[0];
    auto* hideOthers = tesk.find("Hide Others");
    ASSERT_TRUE(hideOthers);
    EXPECT_EQ(hideOthers->keyEquivalent, "h");
    EXPECT_EQ(hideOthers->modifiers, platform::commandKey | platform::optionKey);
    auto* redo = main.items[1].submenu[0].find("Redo");
    ASSERT_TRUE(redo);
    EXPECT_EQ(redo->modifiers, platform::commandKey | platform::shiftKey);
    EXPECT_EQ(main.items[2].submenu[0].find("Minimise")->keyEquivalent, "m");
    // No entry in the main menu is directed to the controller, unlike entries such as Pause in the
    // status menu.
    for (auto& holder : main.items)
        for (auto& i : holder.submenu[0].items)
            EXPECT_TRUE(i.separator || !i.toController);

    auto dock = desk.program.dockMenu();
    ASSERT_TRUE(dock);
    std::vector<std::string> dockTitles;
    for (auto& i : dock->items) {
        dockTitles.push_back(i.title);
        EXPECT_TRUE(i.keyEquivalent.empty());
    }
    EXPECT_EQ(dockTitles,
              (std::vector<std::string>{"Open Tesk", "Start a lesson", "Pause", "Hide from Dock"}));
    // Index 2 is Pause, as the list of titles above has just confirmed.
    desk.program.chooseMenuItem(dock->items[2]);
    EXPECT_FALSE(desk.settings.boolValue("on", true));
}

TEST_F(StatusMenuTest, OpeningTheMenuRebuildsItAfterwards) {
    auto before = desk.statusBar.menusSet();
    desk.statusBar.openMenu();
    // Opening must not replace the menu while it is being shown. The rebuild waits on the loop and
    // happens exactly once when the loop runs.
    EXPECT_EQ(desk.statusBar.menusSet(), before);
    desk.loop.runUntilIdle();
    EXPECT_EQ(desk.statusBar.menusSet(), before + 1);
    ASSERT_TRUE(desk.statusBar.choose("Quit Tesk"));
    EXPECT_TRUE(desk.program.terminated());
}

} // namespace
} // namespace tesk::test
