// The status menu and the settings it shows: the menu rebuilt from scratch,
// the Dock icon, badge and status title, every menu action and toggle, the
// main menu and the Dock menu.

#include "app/AppDelegate.h"
#include "app/Scripts.h"

#include <algorithm>
#include <cstdio>

namespace tesk::app {

namespace {

using platform::Menu;
using platform::MenuItem;

// A row that only shows text; it is disabled so that it cannot be chosen.
MenuItem info(std::string title) {
    MenuItem item;
    item.title = std::move(title);
    item.enabled = false;
    return item;
}

// The name is what menuAction() compares, so it must match a branch there letter for letter; a
// name without a branch does nothing when chosen.
MenuItem action(std::string title, std::string name, std::string key = "") {
    MenuItem item;
    item.title = std::move(title);
    item.action = std::move(name);
    item.keyEquivalent = std::move(key);
    return item;
}

// An item whose action goes to the application itself (no target).
MenuItem standard(std::string title, std::string name, std::string key,
                  unsigned modifiers = platform::commandKey) {
    MenuItem item = action(std::move(title), std::move(name), std::move(key));
    // menuAction() tests this mark first, so these items never reach the controller's own actions.
    item.toController = false;
    item.modifiers = modifiers;
    return item;
}

MenuItem toggled(std::string title, std::string name, bool on) {
    MenuItem item = action(std::move(title), std::move(name));
    // The tick is fixed when the item is made, so a changed setting shows only after buildMenu()
    // has run again.
    item.state = on ? MenuItem::State::on : MenuItem::State::off;
    return item;
}

} // namespace

// The language in use, with two steps of fallback: an unknown stored code such as "xx" gives the
// default "yue", and Cantonese is the last resort should the default itself not be found.
Lang AppDelegate::lang() const {
    if (auto l = Lang::from(prefs.get(keys::lang))) return *l;
    return Lang::from(keys::lang.absent).value_or(Lang::cantonese());
}

// Makes the menu as a snapshot of the settings, the page's status, the words on screen, the
// permissions and the last scan. Nothing in it updates by itself.
Menu AppDelegate::statusMenu() const {
    bool on = prefs.get(keys::on);
    auto l = lang();
    auto info_ = l.info();
    Menu menu;
    auto& items = menu.items;

    // The header and the page's progress line.
    if (on)
        items.push_back(info(state_.status ? state_.status->title
                                           : info_.flag + " " + info_.name + " is tesking in"));
    else
        items.push_back(info("Tesk is paused"));
    // The progress line stays while paused, but its tool tip then tells how to resume instead of
    // giving the page's further text.
    if (state_.status && !state_.status->line.empty()) {
        auto line = info(state_.status->line);
        line.toolTip =
            on ? state_.status->more : "Resume to let " + info_.name + " tesk back into your day.";
        items.push_back(line);
    }
    // New words on screen.
    if (on && !state_.newOnScreen.empty()) {
        // One word gives the singular title, and 14 words give "Learn all 10 new words on screen".
        // The limit of 10 must stay equal to the one in learnOnScreen(), or the title would
        // promise another number than is taught.
        auto count = state_.newOnScreen.size();
        items.push_back(action(count == 1 ? std::string("Learn the new word on screen")
                                          : "Learn all " +
                                                std::to_string(std::min<std::size_t>(count, 10)) +
                                                " new words on screen",
                               "learnOnScreen"));
    }
    // Practise.
    if (on && state_.status && !state_.status->practise.empty() && !state_.status->label.empty())
        items.push_back(action(state_.status->label, "practiseFading"));
    // Start a lesson, with the shortcut.
    {
        auto lesson = action("Start a lesson", "startLessonFromMenu");
        auto line = lessonShortcut.menuLine();
        // Without a shortcut the item keeps no key but can still be chosen.
        if (line.key) {
            lesson.keyEquivalent = line.key->keyEquivalent;
            lesson.modifiers = unsigned(line.key->flags);
        }
        lesson.toolTip = line.toolTip;
        items.push_back(lesson);
    }
    // Friends, the permission while missing, the window and the Dock.
    items.push_back(action("Friends", "openFriends"));
    if (!trusted()) items.push_back(action("Allow Tesk to read the screen…", "allow"));
    items.push_back(action("Open Tesk", "openApp", "o"));
    items.push_back(
        action(prefs.get(keys::inDock) ? "Hide from Dock" : "Show in Dock", "toggleDock"));
    items.push_back(MenuItem::makeSeparator());
    // Pause or resume.
    items.push_back(action(on ? "Pause" : "Resume", "toggle", "p"));
    items.push_back(MenuItem::makeSeparator());
    // Languages.
    for (auto& language : Lang::all()) {
        auto item = toggled(language.flag + " " + language.name +
                                (language.code == "yue" ? " (spoken)" : ""),
                            "pickLang", language.code == l.rawValue());
        // The code travels with the item, because pickLang() reads it from there and not from the
        // title.
        item.representedObject = language.code;
        items.push_back(item);
    }
    items.push_back(MenuItem::makeSeparator());
    // Display settings; the screen toggles show off without the permission.
    items.push_back(toggled(info_.romanLabel.value_or("Show readings above"), "toggleRoman",
                            prefs.get(keys::roman)));
    items.push_back(toggled("Colour by tone", "toggleToneColours", prefs.get(keys::toneColours)));
    // Asked once, so both screen toggles show the same answer. The stored settings are not changed
    // by a missing permission; only their ticks are.
    bool capture = captureAllowed();
    auto match =
        toggled("Match app colours", "toggleMatch", prefs.get(keys::matchColours) && capture);
    match.toolTip = "Reads the colour behind each word from the screen (needs Screen "
                    "Recording). Nothing is saved or sent.";
    items.push_back(match);
    auto read = toggled("Read apps that hide their text", "toggleReadScreens",
                        prefs.get(keys::readScreens) && capture);
    read.toolTip = "Some apps, like games, don't share their words. Tesk reads them from a "
                   "picture of the window (needs Screen Recording). Nothing is saved or sent.";
    items.push_back(read);
    items.push_back(MenuItem::makeSeparator());
    // The last scan, the account and quitting.
    char scan[96];
    // snprintf cuts the text to the buffer, so very large numbers could shorten the line but not
    // overrun it.
    std::snprintf(scan, sizeof scan, "Last scan: %d words, %.0f ms", scanner.stats.words,
                  scanner.stats.ms);
    items.push_back(info(scan));
    if (state_.status && !state_.status->account.empty())
        items.push_back(info(state_.status->account));
    items.push_back(standard("Quit Tesk", "terminate:", "q"));
    return menu;
}

// Refreshes the icon, badge and title as well as the menu. Actions that change something shown
// here call it after storing the new value, since the items are built from what is stored.
void AppDelegate::buildMenu() {
    updateIcons();
    platform.statusBar.setMenu(statusMenu());
}

void AppDelegate::updateIcons() {
    bool on = prefs.get(keys::on);
    auto l = lang();
    // The Dock icon, reloaded only when its state changes.
    std::string state = !on                     ? "paused"
                        : l.rawValue() == "yue" ? "cantonese"
                        : l.rawValue() == "zh"  ? "mandarin"
                                                : "tesk";
    // Without this comparison the icon file would be looked up again at each menu rebuild.
    if (state != state_.shownIcon) {
        bool applied = false;
        auto find = [&](const std::string& name) {
            // findResource may be unset, which counts as the file not being found.
            return platform.findResource ? platform.findResource(name) : std::nullopt;
        };
        if (state == "tesk") {
            auto icon = find("AppIcon.png");
            // The general icon has a second chance: when the file is missing or cannot be set, the
            // application's default icon is used. The other states have no such substitute.
            applied = (icon && platform.application.setIconImage(*icon)) ||
                      platform.application.setDefaultIconImage();
        } else if (auto icon = find("tesk-mac-" + state + ".png")) {
            applied = platform.application.setIconImage(*icon);
        }
        // Remembered only on success, so a failed icon is tried again on the next call.
        if (applied) state_.shownIcon = state;
    }
    // Badge, title, tool tip.
    auto count = state_.teskedToday.size();
    // No number is shown while paused or when the count is zero.
    platform.application.setBadge(on && count ? std::optional(std::to_string(count))
                                              : std::nullopt);
    if (on) {
        auto mark = l.info().mark;
        // With three words the title is the language's mark, a space and 3; with none it is the
        // mark alone.
        platform.statusBar.setTitle(count ? mark + " " + std::to_string(count) : mark);
        platform.statusBar.setToolTip("Tesk: " + std::to_string(count) + " word" +
                                      (count == 1 ? "" : "s") + " tesked today");
    } else {
        // The character is the pause sign.
        platform.statusBar.setTitle("\u23F8");
        platform.statusBar.setToolTip("Tesk is paused");
    }
}

// The menu bar's menus. Their items are the application's standard commands, so the controller's
// part in them is limited to what menuAction() does for items without a controller target.
Menu AppDelegate::mainMenu() {
    using platform::commandKey;
    using platform::optionKey;
    using platform::shiftKey;
    auto sub = [](std::string title, std::vector<MenuItem> items) {
        MenuItem holder;
        holder.title = title;
        // The holder only carries its submenu and has no shortcut, so it needs no modifier keys.
        holder.modifiers = 0;
        holder.submenu.push_back(Menu{title, std::move(items)});
        return holder;
    };
    Menu menu;
    menu.items.push_back(
        sub("Tesk", {standard("About Tesk", "orderFrontStandardAboutPanel:", ""),
                     MenuItem::makeSeparator(), standard("Hide Tesk", "hide:", "h"),
                     standard("Hide Others", "hideOtherApplications:", "h", commandKey | optionKey),
                     standard("Show All", "unhideAllApplications:", ""), MenuItem::makeSeparator(),
                     standard("Quit Tesk", "terminate:", "q")}));
    menu.items.push_back(sub(
        "Edit",
        {standard("Undo", "undo:", "z"), standard("Redo", "redo:", "z", commandKey | shiftKey),
         MenuItem::makeSeparator(), standard("Cut", "cut:", "x"), standard("Copy", "copy:", "c"),
         standard("Paste", "paste:", "v"), standard("Select All", "selectAll:", "a")}));
    menu.items.push_back(sub("Window", {standard("Minimise", "performMiniaturize:", "m"),
                                        standard("Close", "performClose:", "w")}));
    return menu;
}

// The short menu of the Dock icon. It uses the same action names as the status menu, so both lead
// to the same methods through menuAction().
Menu AppDelegate::dockMenu() const {
    auto plain = [](std::string title, std::string name) {
        auto item = action(std::move(title), std::move(name));
        item.modifiers = 0;
        return item;
    };
    Menu menu;
    menu.items.push_back(plain("Open Tesk", "openApp"));
    menu.items.push_back(plain("Start a lesson", "startLessonFromMenu"));
    menu.items.push_back(plain(prefs.get(keys::on) ? "Pause" : "Resume", "toggle"));
    // The title is fixed, unlike in the status menu, because this menu can be opened only while
    // the icon is in the Dock.
    menu.items.push_back(plain("Hide from Dock", "toggleDock"));
    return menu;
}

// Turns an item's action name into a method call. Only pickLang() is given the item, as it alone
// needs more than the name. An unknown name is ignored.
void AppDelegate::menuAction(const MenuItem& item) {
    const auto& a = item.action;
    if (!item.toController) {
        // The application's own commands; the only one that concerns the
        // controller's status menu is quitting.
        if (a == "terminate:") platform.application.terminate();
        // Returns for all the other standard commands too, so that none of them is compared with
        // the controller's names.
        return;
    }
    if (a == "learnOnScreen")
        learnOnScreen();
    else if (a == "practiseFading")
        practiseFading();
    else if (a == "startLessonFromMenu")
        startLessonFromMenu();
    else if (a == "openFriends")
        openFriends();
    else if (a == "allow")
        allow();
    else if (a == "openApp")
        openApp();
    else if (a == "toggleDock")
        toggleDock();
    else if (a == "toggle")
        toggle();
    else if (a == "pickLang")
        pickLang(item);
    else if (a == "toggleRoman")
        toggleRoman();
    else if (a == "toggleToneColours")
        toggleToneColours();
    else if (a == "toggleMatch")
        toggleMatch();
    else if (a == "toggleReadScreens")
        toggleReadScreens();
}

void AppDelegate::learnOnScreen() {
    // Copies at most the first 10 words. The smaller of the two numbers keeps the end of the range
    // inside the list: with 4 words it takes 4, with 14 it takes 10.
    std::vector<std::string> words(
        state_.newOnScreen.begin(),
        state_.newOnScreen.begin() +
            std::ptrdiff_t(std::min<std::size_t>(state_.newOnScreen.size(), 10)));
    // With no context and fromScreen false the options stay empty, so learn() takes its plain
    // path, even for one word.
    learn(words, std::nullopt, false);
}

void AppDelegate::practiseFading() {
    // The status is tested again because it is optional and this method does not depend on how the
    // menu was built.
    if (state_.status) learn(state_.status->practise, std::nullopt, false);
}

void AppDelegate::startLessonFromMenu() {
    // Since the source is not "shortcut", startLesson() also records that a lesson was started
    // another way.
    startLesson("menu");
}

void AppDelegate::openFriends() {
    open("friends");
}

void AppDelegate::allow() {
    askForTrust();
}

void AppDelegate::openApp() {
    appWindow.show();
    lessonShortcut.hintShortcut();
}

void AppDelegate::toggleDock() {
    bool inDock = !prefs.get(keys::inDock);
    prefs.set(keys::inDock, inDock);
    platform.application.setActivationPolicy(inDock ? platform::ActivationPolicy::regular
                                                    : platform::ActivationPolicy::accessory);
    if (inDock) {
        // Forgetting the shown icon makes updateIcons() set it again. Otherwise an unchanged
        // state, such as "cantonese", would be skipped when the program returns to the Dock.
        state_.shownIcon.clear();
        updateIcons();
    }
    buildMenu();
}

void AppDelegate::toggle() {
    bool on = !prefs.get(keys::on);
    prefs.set(keys::on, on);
    // Pausing takes the words off the screen at once. The overlay may not exist yet, hence the
    // test.
    if (!on && overlay) overlay->clear();
    buildMenu();
    // The page keeps its own view of the pause, so it is told of changes made from the menu.
    sendHostState();
}

void AppDelegate::pickLang(const MenuItem& item) {
    // Used when the item carries no code or one that is not a known language.
    std::string code = "zh";
    if (item.representedObject && item.representedObject->is_string())
        if (auto l = Lang::from(item.representedObject->get<std::string>())) code = l->rawValue();
    // The new language is not stored here: the page is asked to switch, and the setting changes
    // when a message from it reaches langMessage() or wordsMessage(). Until then lang() gives the
    // old language, and the menu rebuilt below still ticks that one. Picking the current language
    // only rebuilds the menu.
    if (code != lang().rawValue()) {
        appWindow.show();
        appWindow.run(Scripts::switchLanguage(code));
    }
    buildMenu();
}

void AppDelegate::toggleRoman() {
    setRoman(!prefs.get(keys::roman));
}

// Keeps the two copies in step: the host's setting "roman" and the page's "showRoman". The setting
// is stored before the menu and the next scan, which both read it.
void AppDelegate::setRoman(bool value) {
    prefs.set(keys::roman, value);
    appWindow.run(Scripts::storeSet("showRoman", value));
    buildMenu();
    wakeAndTick();
}

void AppDelegate::toggleToneColours() {
    setToneColours(!prefs.get(keys::toneColours));
}

void AppDelegate::setToneColours(bool value) {
    prefs.set(keys::toneColours, value);
    appWindow.run(Scripts::storeSet("toneColours", value));
    buildMenu();
    wakeAndTick();
}

// Has three ways through: on goes off at once; off goes on at once when screen capture is allowed;
// otherwise the user is asked first, and the change may come later or not at all.
void AppDelegate::toggleMatch() {
    // Takes the delegate as an argument instead of capturing `this`, because a copy of it is kept
    // in the answer's callback.
    auto store = [](AppDelegate& d, bool value) {
        d.prefs.set(keys::matchColours, value);
        d.appWindow.run(Scripts::storeSet("matchColours", value));
        d.buildMenu();
        d.wakeAndTick();
    };
    if (prefs.get(keys::matchColours)) return store(*this, false);
    if (captureAllowed()) return store(*this, true);
    ask("Match app colours?",
        "To put each word on exactly the app's own background, Tesk looks at the colours on "
        "your screen. macOS calls this Screen Recording. Tesk keeps one picture in memory at a "
        "time, leaves its own windows out, and never saves or sends it. Next, macOS asks you "
        "to allow Tesk in System Settings › Privacy & Security › Screen & System Audio "
        "Recording.",
        "Continue", "Cancel", weakly([store](AppDelegate& d, bool yes) {
            // A refusal leaves the setting as it was, and the system is not asked for access.
            if (!yes) return;
            d.platform.capture.requestAccess();
            // Stored as on without looking at the outcome of the request. Until capture is
            // allowed, statusMenu() still shows the item without a tick.
            store(d, true);
        }));
}

void AppDelegate::toggleReadScreens() {
    bool capture = captureAllowed();
    // Without the permission the item shows as off even when the setting is on, so choosing it
    // then means "turn on": the value stays true and access is requested again. On with the
    // permission becomes off, and off becomes on in either case.
    bool value = prefs.get(keys::readScreens) ? !capture : true;
    prefs.set(keys::readScreens, value);
    if (value && !capture) platform.capture.requestAccess();
    appWindow.run(Scripts::storeSet("readScreens", value));
    buildMenu();
    wakeAndTick();
}

} // namespace tesk::app
