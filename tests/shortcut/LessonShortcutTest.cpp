/*
 * Tests the global hotkey and the lesson shortcut built on it, with simulated keys and settings
 * held in memory. Page messages enter through shortcutMessage, which checks them, stores the
 * choice under "lessonShortcut", updates the registration and sends the new state back as a
 * script. The fixture records those scripts and keeps the page's calls open, so a test decides
 * when and how they are answered. The same settings and hotkey can serve a second controller,
 * which stands for a new launch.
 */
#include "shortcut/LessonShortcut.h"
#include "platform/sim/MemorySettings.h"
#include "platform/sim/SimHotkeys.h"
#include "platform/sim/SimSystemShortcuts.h"
#include "shortcut/Hotkey.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tesk;
using nlohmann::json;
using Registered = platform::sim::SimHotkeys::Registered;

namespace {

const std::string modifierMessage = "Use Control with another modifier (like ⌃⌥ or ⌃⌘), or three "
                                    "modifiers, so it doesn't replace a shortcut in your apps.";

// A controller's worth of shortcut state, with a page that records scripts
// and answers calls as the test says.
struct Fixture : ::testing::Test {
    platform::sim::MemorySettings settings;
    platform::sim::SimSystemShortcuts system;
    platform::sim::SimHotkeys keys;
    // LessonShortcut is handed this object by reference, so it must be built first and outlive
    // duties.
    std::unique_ptr<Hotkey> hotkey = std::make_unique<Hotkey>(keys);
    std::vector<std::string> scripts;
    bool loaded = true;
    // Callbacks waiting for the page's answer. Tests call them by index, more than once or after
    // the owner has gone.
    std::vector<std::function<void(std::optional<json>)>> pendingCalls;
    std::vector<std::string> callBodies;
    int menus = 0;
    // make runs while the fixture is still being built, so the members it uses have to be declared
    // above this line.
    std::unique_ptr<LessonShortcut> duties = make();

    std::unique_ptr<LessonShortcut> make() {
        LessonShortcut::Page page;
        page.run = [this](const std::string& s) { scripts.push_back(s); };
        page.loaded = [this] { return loaded; };
        page.call = [this](const std::string& body, auto done) {
            callBodies.push_back(body);
            pendingCalls.push_back(done);
        };
        return std::make_unique<LessonShortcut>(settings, system, *hotkey, page,
                                                [this] { ++menus; });
    }

    // The last call of a page function, parsed: "name(" + JSON + ")".
    json lastCall(const std::string& name) {
        // Searches from the newest script back. rfind at position 0 is a test for a prefix, and
        // the substring drops the name and both brackets: for "f({})" it takes 5 - 1 - 2 = 2
        // characters from index 2, leaving "{}".
        for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
            if (it->rfind(name + "(", 0) == 0 && it->back() == ')')
                return json::parse(it->substr(name.size() + 1, it->size() - name.size() - 2));
        }
        ADD_FAILURE() << "no call of " << name;
        return nullptr;
    }
    std::size_t count(const std::string& prefix) {
        std::size_t n = 0;
        for (auto& s : scripts)
            n += s.rfind(prefix, 0) == 0;
        return n;
    }
    // Sends a combination as the page would and returns the answer. The search covers earlier
    // scripts too, so this relies on the message being answered.
    json set(const std::string& code, bool ctrl, bool alt, bool shift, bool meta) {
        duties->shortcutMessage(
            {{"type", "lessonShortcut"},
             {"set",
              {{"code", code}, {"ctrl", ctrl}, {"alt", alt}, {"shift", shift}, {"meta", meta}}}});
        return lastCall("TeskShortcut.said");
    }
};

} // namespace

TEST_F(Fixture, HotkeyRegistersOneCombinationAndCallsOnPress) {
    int presses = 0;
    hotkey->onPress = [&] { ++presses; };
    EXPECT_EQ(keys.handlerCount(), 1u);
    EXPECT_TRUE(hotkey->registerShortcut(Shortcut::standard()));
    // The first two numbers are the key and a modifier mask: 0x1000 Control, 0x800 Option, 0x200
    // Shift and 0x100 Command. 0x1900 is therefore ⌃⌥⌘.
    EXPECT_EQ(keys.active(), (std::vector<Registered>{{37, 0x1900, 0x5465736B, 1}}));
    EXPECT_TRUE(keys.press(37, 0x1900));
    EXPECT_EQ(presses, 1);

    // Replacing it leaves only the new one; a refusal leaves nothing.
    EXPECT_TRUE(hotkey->registerShortcut(Shortcut{40, 0x1200}));
    EXPECT_EQ(keys.active(), (std::vector<Registered>{{40, 0x1200, 0x5465736B, 1}}));
    keys.refuse(17, 0x1800);
    // The old combination is released before the new one is tried, which is why a refusal leaves
    // no shortcut active.
    EXPECT_FALSE(hotkey->registerShortcut(Shortcut{17, 0x1800}));
    EXPECT_TRUE(keys.active().empty());
    EXPECT_EQ(hotkey->current(), std::nullopt);
    // Registering nothing clears the shortcut and counts as success.
    EXPECT_TRUE(hotkey->registerShortcut(std::nullopt));

    EXPECT_TRUE(hotkey->registerShortcut(Shortcut::standard()));
    EXPECT_EQ(hotkey->current(), Shortcut::standard());
    // The controller refers to the hotkey, so it has to go first.
    duties.reset();
    hotkey.reset();
    EXPECT_TRUE(keys.active().empty());
    EXPECT_EQ(keys.handlerCount(), 0u);
}

TEST_F(Fixture, FreshInstallationRegistersTheStandardShortcut) {
    // Nothing is stored yet, and a missing setting means the standard shortcut.
    duties->refresh();
    EXPECT_EQ(keys.active(), (std::vector<Registered>{{37, 0x1900, 0x5465736B, 1}}));
    EXPECT_EQ(lastCall("teskHostShortcut"), (json{{"on", true},
                                                  {"label", "⌃⌥⌘L"},
                                                  {"spoken", "Control Option Command L"},
                                                  {"standard", true},
                                                  {"standardLabel", "⌃⌥⌘L"},
                                                  {"taken", false}}));
    EXPECT_EQ(menus, 1);
    auto line = duties->menuLine();
    ASSERT_TRUE(line.key);
    EXPECT_EQ(line.key->keyEquivalent, "l");
    EXPECT_EQ(line.toolTip, "Press ⌃⌥⌘L in any app");
}

TEST_F(Fixture, OffUnregistersAndTellsThePage) {
    duties->refresh();
    duties->shortcutMessage({{"type", "lessonShortcut"}, {"off", true}});
    // Off is stored as a value of its own, since removing the setting would bring the standard
    // shortcut back.
    EXPECT_EQ(settings.value("lessonShortcut"), json("off"));
    EXPECT_TRUE(keys.active().empty());
    // Even when off, the page gets a label to show: the standard one.
    EXPECT_EQ(lastCall("teskHostShortcut"), (json{{"on", false},
                                                  {"label", "⌃⌥⌘L"},
                                                  {"spoken", "Control Option Command L"},
                                                  {"standard", true},
                                                  {"standardLabel", "⌃⌥⌘L"},
                                                  {"taken", false}}));
    auto line = duties->menuLine();
    EXPECT_FALSE(line.key);
    EXPECT_EQ(line.toolTip, "Set a shortcut in Tesk › Me › Preferences");

    duties->shortcutMessage({{"type", "lessonShortcut"}, {"reset", true}});
    // Reset writes the standard combination out in full; 6400 is 0x1900.
    EXPECT_EQ(settings.value("lessonShortcut"), (json{{"key", 37}, {"mods", 6400}}));
    EXPECT_EQ(keys.active().size(), 1u);
    EXPECT_EQ(count("TeskShortcut.said"), 0u) << "only \"set\" is answered";
}

TEST_F(Fixture, TakenShortcutIsReportedAndRetriedAtTheNextRefresh) {
    // Acts as another application that already holds ⌃⌥⌘L.
    keys.refuse(37, 0x1900);
    duties->refresh();
    EXPECT_TRUE(duties->shortcutTaken());
    EXPECT_EQ(lastCall("teskHostShortcut")["taken"], true);
    auto line = duties->menuLine();
    EXPECT_FALSE(line.key);
    EXPECT_EQ(line.toolTip, "Another app uses ⌃⌥⌘L. Change it in Tesk › Me › Preferences.");

    // Lifts the refusal. Nothing is registered until the next refresh, which the end of recording
    // below brings about.
    keys.refuse(37, 0x1900, false);
    duties->shortcutMessage({{"type", "lessonShortcut"}, {"recording", false}});
    EXPECT_FALSE(duties->shortcutTaken());
    EXPECT_EQ(keys.active().size(), 1u);
}

TEST_F(Fixture, SetAnswers) {
    // A stored choice that differs from each case below (4352 is 0x1100, ⌃⌘), so a refused "set"
    // that still wrote something would show.
    settings.set("lessonShortcut", json{{"key", 1}, {"mods", 4352}});
    keys.refuse(17, 0x1800);
    struct Case {
        std::string code;
        bool ctrl, alt, shift, meta;
        json answer;
    };
    // One case for each reason to refuse: modifiers without Control, a key that cannot be chosen,
    // a combination the system uses, and one refused on registration.
    const Case cases[] = {
        {"KeyK", false, true, false, true, {{"ok", false}, {"message", modifierMessage}}},
        {"Escape",
         true,
         true,
         false,
         false,
         {{"ok", false},
          {"message",
           "Use a letter, number, F1 to F12, Space or punctuation, with modifier keys."}}},
        {"Digit8",
         true,
         true,
         false,
         true,
         {{"ok", false}, {"message", "⌃⌥⌘8 is one of macOS's own shortcuts. Try another."}}},
        {"KeyT",
         true,
         true,
         false,
         false,
         {{"ok", false}, {"message", "Another app already uses ⌃⌥T. Try another."}}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(set(c.code, c.ctrl, c.alt, c.shift, c.meta), c.answer) << c.code;
        EXPECT_EQ(settings.value("lessonShortcut"), (json{{"key", 1}, {"mods", 4352}}));
    }
    // Refused by the checks, the combination is never registered, not even on trial.
    EXPECT_EQ(keys.attempts(), 1u);

    // A missing or non-string code counts as the empty name.
    duties->shortcutMessage({{"type", "lessonShortcut"}, {"set", {{"code", 37}}}});
    EXPECT_EQ(lastCall("TeskShortcut.said")["ok"], false);
    // "set" that is not a map: nothing happens.
    auto before = scripts.size();
    duties->shortcutMessage({{"type", "lessonShortcut"}, {"set", "KeyK"}});
    EXPECT_EQ(scripts.size(), before);
}

TEST_F(Fixture, SetDuringRecordingRegistersOnlyWhenRecordingEnds) {
    duties->refresh();
    duties->shortcutMessage({{"type", "lessonShortcut"}, {"recording", true}});
    // The current combination is released while recording, so pressing it then cannot start a
    // lesson.
    EXPECT_TRUE(keys.active().empty());

    // Key 40 with Control and Shift is registered briefly to learn whether it is free, then stored
    // and released because recording goes on.
    EXPECT_EQ(set("KeyK", true, false, true, false), (json{{"ok", true}}));
    EXPECT_EQ(settings.value("lessonShortcut"), (json{{"key", 40}, {"mods", 0x1200}}));
    EXPECT_TRUE(keys.active().empty()) << "the trial is undone at once";
    EXPECT_EQ(lastCall("teskHostShortcut")["label"], "⌃⇧K");
    EXPECT_EQ(lastCall("teskHostShortcut")["standard"], false);

    int presses = 0;
    hotkey->onPress = [&] { ++presses; };
    // The end of recording registers the stored combination for good.
    duties->shortcutMessage({{"type", "lessonShortcut"}, {"recording", false}});
    EXPECT_TRUE(keys.press(40, 0x1200));
    EXPECT_EQ(presses, 1);
}

TEST_F(Fixture, RecordingThatIsNotABoolIsIgnored) {
    duties->refresh();
    // "recording" counts when it is a boolean. With a string the message is read on, so "off"
    // takes effect.
    duties->shortcutMessage({{"type", "lessonShortcut"}, {"recording", "yes"}, {"off", true}});
    EXPECT_EQ(settings.value("lessonShortcut"), json("off"));

    // "recording": true unregisters but leaves the taken state alone.
    keys.refuse(37, 0x1900);
    // With "off" removed, refresh tries the standard shortcut again and meets the refusal, which
    // sets the taken state.
    settings.remove("lessonShortcut");
    duties->refresh();
    ASSERT_TRUE(duties->shortcutTaken());
    // Here "recording" is a boolean and takes the whole message; the "off" beside it is ignored,
    // so nothing is stored.
    duties->shortcutMessage({{"type", "lessonShortcut"}, {"recording", true}, {"off", true}});
    EXPECT_TRUE(duties->shortcutTaken());
    EXPECT_EQ(settings.value("lessonShortcut"), std::nullopt);
}

TEST_F(Fixture, TipIsShownOnceWhenEverythingHolds) {
    // The tip is shown 12 seconds after the script runs. Its text travels as a JSON array of one
    // string, so quotes in it could not break the script.
    const std::string toast =
        R"js(setTimeout(() => TeskSheet.toast(["Tip: press ⌃⌥⌘L in any app to start a lesson"].at(0)), 12000))js";
    duties->refresh();

    // Not welcomed yet; then not loaded: nothing is asked.
    duties->hintShortcut();
    // Meets one condition at a time: with welcomed set, the unloaded page alone must hold the
    // question back.
    settings.set("welcomed", true);
    loaded = false;
    duties->hintShortcut();
    EXPECT_TRUE(pendingCalls.empty());

    loaded = true;
    duties->hintShortcut();
    ASSERT_EQ(pendingCalls.size(), 1u);
    EXPECT_EQ(callBodies[0], "return Tesk.signedIn() && !TeskSheet.isOpen();");
    // False, no answer and the string "true" all count as no; a JSON true is required. None of
    // them uses up the tip.
    pendingCalls[0](json(false));
    pendingCalls[0](std::nullopt);
    pendingCalls[0](json("true"));
    EXPECT_EQ(count("setTimeout"), 0u);

    // Two asks in flight answered true still give one tip.
    duties->hintShortcut();
    duties->hintShortcut();
    ASSERT_EQ(pendingCalls.size(), 3u);
    // The first true answer shows the tip and stores shortcutHinted, so the second finds it
    // already given.
    pendingCalls[1](json(true));
    pendingCalls[2](json(true));
    EXPECT_EQ(count("setTimeout"), 1u);
    EXPECT_EQ(scripts.back(), toast);
    EXPECT_EQ(settings.value("shortcutHinted"), json(true));

    // Never again, also for a new controller (a new launch).
    duties = make();
    duties->refresh();
    duties->hintShortcut();
    EXPECT_EQ(pendingCalls.size(), 3u);
}

TEST_F(Fixture, TipWaitsForAWorkingShortcut) {
    settings.set("welcomed", true);
    // A taken shortcut and one switched off are tried in turn. The tip names a combination to
    // press, so neither may lead to the question.
    keys.refuse(37, 0x1900);
    duties->refresh();
    duties->hintShortcut();
    // Written straight to the settings, so the controller has to refresh before it acts on the
    // change.
    settings.set("lessonShortcut", "off");
    duties->refresh();
    duties->hintShortcut();
    EXPECT_TRUE(pendingCalls.empty());

    // An answer that comes after the owner has gone does nothing.
    settings.remove("lessonShortcut");
    keys.refuse(37, 0x1900, false);
    duties->refresh();
    duties->hintShortcut();
    ASSERT_EQ(pendingCalls.size(), 1u);
    // The waiting callback outlives the controller and has to notice that. The settings still
    // exist, so a late write would be seen.
    duties.reset();
    pendingCalls[0](json(true));
    EXPECT_EQ(settings.value("shortcutHinted"), std::nullopt);
}
