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

MenuItem info(std::string title) {
    MenuItem item;
    item.title = std::move(title);
    item.enabled = false;
    return item;
}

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
    item.toController = false;
    item.modifiers = modifiers;
    return item;
}

MenuItem toggled(std::string title, std::string name, bool on) {
    MenuItem item = action(std::move(title), std::move(name));
    item.state = on ? MenuItem::State::on : MenuItem::State::off;
    return item;
}

} // namespace

Lang AppDelegate::lang() const {
    if (auto code = platform.settings.string("lang"))
        if (auto l = Lang::from(*code)) return *l;
    return Lang::cantonese();
}

Menu AppDelegate::statusMenu() const {
    bool on = setting("on", true);
    auto l = lang();
    auto info_ = l.info();
    Menu menu;
    auto& items = menu.items;

    // 1.–2. Header and the page's progress line.
    if (on)
        items.push_back(
            info(status ? status->title : info_.flag + " " + info_.name + " is tesking in"));
    else
        items.push_back(info("Tesk is paused"));
    if (status && !status->line.empty()) {
        auto line = info(status->line);
        line.toolTip =
            on ? status->more : "Resume to let " + info_.name + " tesk back into your day.";
        items.push_back(line);
    }
    // 3. New words on screen.
    if (on && !newOnScreen.empty()) {
        auto count = newOnScreen.size();
        items.push_back(action(count == 1 ? std::string("Learn the new word on screen")
                                          : "Learn all " +
                                                std::to_string(std::min<std::size_t>(count, 10)) +
                                                " new words on screen",
                               "learnOnScreen"));
    }
    // 4. Practise.
    if (on && status && !status->practise.empty() && !status->label.empty())
        items.push_back(action(status->label, "practiseFading"));
    // 5. Start a lesson, with the shortcut.
    {
        auto lesson = action("Start a lesson", "startLessonFromMenu");
        auto line = lessonShortcut.menuLine();
        if (line.key) {
            lesson.keyEquivalent = line.key->keyEquivalent;
            lesson.modifiers = unsigned(line.key->flags);
        }
        lesson.toolTip = line.toolTip;
        items.push_back(lesson);
    }
    // 6.–9.
    items.push_back(action("Friends", "openFriends"));
    if (!trusted()) items.push_back(action("Allow Tesk to read the screen…", "allow"));
    items.push_back(action("Open Tesk", "openApp", "o"));
    items.push_back(
        action(setting("inDock", true) ? "Hide from Dock" : "Show in Dock", "toggleDock"));
    items.push_back(MenuItem::makeSeparator());
    // 11.
    items.push_back(action(on ? "Pause" : "Resume", "toggle", "p"));
    items.push_back(MenuItem::makeSeparator());
    // 13. Languages.
    for (auto& language : Lang::all()) {
        auto item = toggled(language.flag + " " + language.name +
                                (language.code == "yue" ? " (spoken)" : ""),
                            "pickLang", language.code == l.rawValue());
        item.representedObject = language.code;
        items.push_back(item);
    }
    items.push_back(MenuItem::makeSeparator());
    // 15.–18. Display settings.
    items.push_back(toggled(info_.romanLabel.value_or("Show readings above"), "toggleRoman",
                            setting("roman", false)));
    items.push_back(toggled("Colour by tone", "toggleToneColours", setting("toneColours", false)));
    bool capture = captureAllowed();
    auto match =
        toggled("Match app colours", "toggleMatch", setting("matchColours", false) && capture);
    match.toolTip = "Reads the colour behind each word from the screen (needs Screen "
                    "Recording). Nothing is saved or sent.";
    items.push_back(match);
    auto read = toggled("Read apps that hide their text", "toggleReadScreens",
                        setting("readScreens", true) && capture);
    read.toolTip = "Some apps, like games, don't share their words. Tesk reads them from a "
                   "picture of the window (needs Screen Recording). Nothing is saved or sent.";
    items.push_back(read);
    items.push_back(MenuItem::makeSeparator());
    // 20.–22.
    char scan[96];
    std::snprintf(scan, sizeof scan, "Last scan: %d words, %.0f ms", scanner.stats.words,
                  scanner.stats.ms);
    items.push_back(info(scan));
    if (status && !status->account.empty()) items.push_back(info(status->account));
    items.push_back(standard("Quit Tesk", "terminate:", "q"));
    return menu;
}

void AppDelegate::buildMenu() {
    updateIcons();
    platform.statusBar.setMenu(statusMenu());
}

void AppDelegate::updateIcons() {
    bool on = setting("on", true);
    auto l = lang();
    // 1.–2. The Dock icon.
    std::string state = !on                     ? "paused"
                        : l.rawValue() == "yue" ? "cantonese"
                        : l.rawValue() == "zh"  ? "mandarin"
                                                : "tesk";
    if (state != shownIcon) {
        bool applied = false;
        auto find = [&](const std::string& name) {
            return platform.findResource ? platform.findResource(name) : std::nullopt;
        };
        if (state == "tesk") {
            auto icon = find("AppIcon.png");
            applied = (icon && platform.application.setIconImage(*icon)) ||
                      platform.application.setDefaultIconImage();
        } else if (auto icon = find("tesk-mac-" + state + ".png")) {
            applied = platform.application.setIconImage(*icon);
        }
        if (applied) shownIcon = state;
    }
    // 3.–5. Badge, title, tool tip.
    auto count = teskedToday.size();
    platform.application.setBadge(on && count ? std::optional(std::to_string(count))
                                              : std::nullopt);
    if (on) {
        auto mark = l.info().mark;
        platform.statusBar.setTitle(count ? mark + " " + std::to_string(count) : mark);
        platform.statusBar.setToolTip("Tesk: " + std::to_string(count) + " word" +
                                      (count == 1 ? "" : "s") + " tesked today");
    } else {
        platform.statusBar.setTitle("\u23F8");
        platform.statusBar.setToolTip("Tesk is paused");
    }
}

Menu AppDelegate::mainMenu() {
    using platform::commandKey;
    using platform::optionKey;
    using platform::shiftKey;
    auto sub = [](std::string title, std::vector<MenuItem> items) {
        MenuItem holder;
        holder.title = title;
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

Menu AppDelegate::dockMenu() const {
    auto plain = [](std::string title, std::string name) {
        auto item = action(std::move(title), std::move(name));
        item.modifiers = 0;
        return item;
    };
    Menu menu;
    menu.items.push_back(plain("Open Tesk", "openApp"));
    menu.items.push_back(plain("Start a lesson", "startLessonFromMenu"));
    menu.items.push_back(plain(setting("on", true) ? "Pause" : "Resume", "toggle"));
    menu.items.push_back(plain("Hide from Dock", "toggleDock"));
    return menu;
}

void AppDelegate::menuAction(const MenuItem& item) {
    const auto& a = item.action;
    if (!item.toController) {
        // The application's own commands; the only one that concerns the
        // controller's status menu is quitting.
        if (a == "terminate:") platform.application.terminate();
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
    std::vector<std::string> words(
        newOnScreen.begin(),
        newOnScreen.begin() + std::ptrdiff_t(std::min<std::size_t>(newOnScreen.size(), 10)));
    learn(words, std::nullopt, false);
}

void AppDelegate::practiseFading() {
    if (status) learn(status->practise, std::nullopt, false);
}

void AppDelegate::startLessonFromMenu() {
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
    bool inDock = !setting("inDock", true);
    platform.settings.set("inDock", inDock);
    platform.application.setActivationPolicy(inDock ? platform::ActivationPolicy::regular
                                                    : platform::ActivationPolicy::accessory);
    if (inDock) {
        shownIcon.clear();
        updateIcons();
    }
    buildMenu();
}

void AppDelegate::toggle() {
    bool on = !setting("on", true);
    platform.settings.set("on", on);
    if (!on && overlay) overlay->clear();
    buildMenu();
    sendHostState();
}

void AppDelegate::pickLang(const MenuItem& item) {
    std::string code = "zh";
    if (item.representedObject && item.representedObject->is_string())
        if (auto l = Lang::from(item.representedObject->get<std::string>())) code = l->rawValue();
    if (code != lang().rawValue()) {
        appWindow.show();
        appWindow.run(Scripts::switchLanguage(code));
    }
    buildMenu();
}

void AppDelegate::toggleRoman() {
    bool value = !setting("roman", false);
    platform.settings.set("roman", value);
    appWindow.run(Scripts::storeSet("showRoman", value));
    buildMenu();
    wakeAndTick();
}

void AppDelegate::toggleToneColours() {
    bool value = !setting("toneColours", false);
    platform.settings.set("toneColours", value);
    appWindow.run(Scripts::storeSet("toneColours", value));
    buildMenu();
    wakeAndTick();
}

void AppDelegate::toggleMatch() {
    auto store = [](AppDelegate& d, bool value) {
        d.platform.settings.set("matchColours", value);
        d.appWindow.run(Scripts::storeSet("matchColours", value));
        d.buildMenu();
        d.wakeAndTick();
    };
    if (setting("matchColours", false)) return store(*this, false);
    if (captureAllowed()) return store(*this, true);
    ask("Match app colours?",
        "To put each word on exactly the app's own background, Tesk looks at the colours on "
        "your screen. macOS calls this Screen Recording. Tesk keeps one picture in memory at a "
        "time, leaves its own windows out, and never saves or sends it. Next, macOS asks you "
        "to allow Tesk in System Settings › Privacy & Security › Screen & System Audio "
        "Recording.",
        "Continue", "Cancel", weakly([store](AppDelegate& d, bool yes) {
            if (!yes) return;
            d.platform.capture.requestAccess();
            store(d, true);
        }));
}

void AppDelegate::toggleReadScreens() {
    bool capture = captureAllowed();
    bool value = setting("readScreens", true) ? !capture : true;
    platform.settings.set("readScreens", value);
    if (value && !capture) platform.capture.requestAccess();
    appWindow.run(Scripts::storeSet("readScreens", value));
    buildMenu();
    wakeAndTick();
}

} // namespace tesk::app
