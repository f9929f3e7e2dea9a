#pragma once
// The application controller: created once at process start, it owns one of
// each long-lived part (glossary, scanner, picture reader, screen colours,
// overlay, web window, extension link, hotkey), wires their callbacks, runs
// the tick that reads the screen and draws, keeps the status menu and the
// settings, and carries everything between the native side and the web app.
//
// The work is split by concern: Launch.cpp (start, single instance, trust),
// Tick.cpp (the tick and its pacing, the day's count), StatusMenu.cpp (menus,
// icons, toggles), PageBridge.cpp (page messages and the host's scripts),
// Links.cpp (links, the text service, notification clicks). Everything runs
// on the main thread; every callback handed out holds the controller weakly.

#include "app/AppWindow.h"
#include "app/ScanPace.h"
#include "app/SettingKeys.h"
#include "language/Glossary.h"
#include "language/Lang.h"
#include "link/Bridge.h"
#include "link/Browsers.h"
#include "overlay/Overlay.h"
#include "platform/AppPlatform.h"
#include "screen/Found.h"
#include "screen/Scanner.h"
#include "screen/ScreenColours.h"
#include "screen/ScreenWords.h"
#include "shortcut/Hotkey.h"
#include "shortcut/LessonShortcut.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tesk::app {

// The extension link's set-up: the socket server's options (its home and
// extension folder also serve the browser list) and the desktop's view of
// the installed browsers.
struct LinkSetup {
    Bridge::Options bridge;
    Browsers::Apps& browsers;
};

struct AccountState {
    bool signedIn = false;
    bool anonymous = false;
    bool operator==(const AccountState&) const = default;
};

// What the page last said about the learner's progress.
struct Status {
    std::string title;
    std::string line;
    std::string more;
    std::vector<std::string> practise;
    std::string label;
    std::string account;
    bool operator==(const Status&) const = default;
};

// Exposure statistics reported to the page every 30 s.
struct ExposureWindow {
    std::set<std::string> seen;
    std::set<std::string> found;
    std::set<std::string> shown;
    std::set<std::string> shownNew;
    std::set<std::string> words;
    std::chrono::system_clock::time_point since;
    double ms = 0;
};

struct PaceLog {
    int reads = 0;
    int wakes = 0;
    std::chrono::system_clock::time_point since;
};

class AppDelegate final : public platform::ApplicationDelegate,
                          public std::enable_shared_from_this<AppDelegate> {
public:
    static std::shared_ptr<AppDelegate> create(platform::AppPlatform platform, LinkSetup link,
                                               std::unique_ptr<Glossary> glossary);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Launch and lifecycle.
    // Process start after the host-mode check: becomes the application's
    // delegate, sets the Dock presence from "inDock" and the main menu.
    void prepare();
    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    std::optional<platform::Menu> applicationDockMenu() override;
    void menuNeedsUpdate();
    void askForTrust();
    void overlayClicked(const Entry& entry);

    // Tick loop.
    void tick();
    // The rest of a tick once the screen's words are read: draws them,
    // unless the state changed while reading.
    void scanned(std::vector<Found> found, double gap);
    void wake();
    // An application's text or elements changed: a wake, and a read at once
    // (no sooner than the fastest pace allows), when it is the one in front.
    void frontChanged(std::int32_t pid);
    void note(const std::vector<Found>& found, const std::vector<Found>& shown, double gap);
    void countTesked(const std::vector<Found>& shown);
    void addTesked(const std::vector<std::string>& words, const std::string& day);
    static Found sentenceWord(const Scanner::Text& text, const std::vector<Syllable>& syllables);
    // The screen signature of a read.
    static std::uint64_t signature(const std::vector<Found>& shown, std::size_t found, int texts);

    // Status menu and settings.
    Lang lang() const;
    void buildMenu();
    void updateIcons();
    platform::Menu statusMenu() const;
    static platform::Menu mainMenu();
    platform::Menu dockMenu() const;
    void menuAction(const platform::MenuItem& item) override;
    void learnOnScreen();
    void practiseFading();
    void startLessonFromMenu();
    void openFriends();
    void allow();
    void openApp();
    void toggleDock();
    void toggle();
    void pickLang(const platform::MenuItem& item);
    void toggleRoman();
    void toggleToneColours();
    // Romanisation and tone colours set to a value, in the settings and the
    // page, as their status menu items set them.
    void setRoman(bool on);
    void setToneColours(bool on);
    void toggleMatch();
    void toggleReadScreens();

    // Page bridge.
    void fromPage(const nlohmann::json& message);
    void sendHostState();
    void sendApps();
    // The page's "browsers" and "addExtension" messages, answered with the
    // browsers whose extension is live now.
    void sendBrowsers(const nlohmann::json& message);
    void open(const std::string& target);
    void learn(const std::vector<std::string>& words, const std::optional<std::string>& context,
               bool fromScreen);
    void startLesson(const std::string& source);
    void ask(const std::string& title, const std::string& text, const std::string& yes,
             const std::string& no, std::function<void(bool)> done);
    void notify(const std::string& title, const std::string& body, const std::string& open);

    // Links, services and notifications.
    void applicationOpenURLs(const std::vector<std::string>& urls) override;
    void saveToTesk(const std::optional<std::string>& text) override;
    void notificationClicked(const nlohmann::json& userInfo, std::function<void()> complete);
    void notificationWillPresent(std::function<void(unsigned)> complete);

    // What the controller keeps between events.
    struct State {
        std::optional<platform::TimerId> timer;
        // The words met today and the day they count for.
        std::set<std::string> teskedToday;
        std::string teskedDay;
        // The Dock icon last applied ("" when none yet).
        std::string shownIcon;
        AccountState accountState;
        ExposureWindow window;
        std::optional<Status> status;
        // The new words on screen at the last read, in screen order.
        std::vector<std::string> newOnScreen;
        std::set<std::string> lastNew;
        // The page's translations of screen texts, as syllables to draw.
        std::map<std::string, std::vector<Syllable>> sentences;
        bool sentencesOn = false;
        // Screen texts already offered for translation.
        std::set<std::string> textsSent;
        std::chrono::system_clock::time_point lastTick;
        ScanPace pace;
        PaceLog paceLog;
        // The sentence around each drawn word, for its lesson.
        std::map<std::string, std::string> contexts;
        std::optional<platform::MonitorId> activityMonitor;
        // Another running copy found at launch: this one hands over to it.
        std::optional<platform::RunningApp> runningCopy;
        bool trustedAtWatch = false;
        std::optional<platform::TimerId> trustWatch;
        std::optional<platform::TimerId> trustWait;
        std::shared_ptr<void> activationObserver;
    };

    // The parts and the state, read-only (for tests and diagnostics).
    struct View {
        const Glossary& glossary;
        const Scanner& scanner;
        const Overlay* overlay;
        const ScreenWords& screenWords;
        const AppWindow& appWindow;
        const Bridge& bridge;
        const LessonShortcut& lessonShortcut;
        const State& state;
    };
    View view() const;
    // A script for the page, queued until it has loaded (developer options).
    void runInPage(const std::string& script) { appWindow.run(script); }

private:
    AppDelegate(platform::AppPlatform platform, LinkSetup link, std::unique_ptr<Glossary> glossary);

    using Handler = void (AppDelegate::*)(const nlohmann::json& message);
    // The page's message types and their handlers.
    static const std::map<std::string, Handler, std::less<>>& pageHandlers();
    void turnOnMessage(const nlohmann::json& message);
    void signedInMessage(const nlohmann::json& message);
    void langMessage(const nlohmann::json& message);
    void matchColoursMessage(const nlohmann::json& message);
    void readScreensMessage(const nlohmann::json& message);
    void lookMessage(const nlohmann::json& message);
    void resumeMessage(const nlohmann::json& message);
    void wordsMessage(const nlohmann::json& message);
    void sentencesMessage(const nlohmann::json& message);
    void sensesMessage(const nlohmann::json& message);
    void appsOffMessage(const nlohmann::json& message);
    void listAppsMessage(const nlohmann::json& message);
    void statusMessage(const nlohmann::json& message);
    void notifyMessage(const nlohmann::json& message);
    void openURLMessage(const nlohmann::json& message);
    void pageErrorMessage(const nlohmann::json& message);
    void lessonShortcutMessage(const nlohmann::json& message);
    void browsersMessage(const nlohmann::json& message);

    void wire();
    void log(const std::string& line) const;
    bool trusted() const;
    // This program's application identifier: the process's own, else the
    // configured one.
    std::string ownIdentifier() const;
    bool captureAllowed() const;
    // A wake followed by an immediate tick.
    void wakeAndTick();
    // The owned parts, created once; the state between events.
    platform::AppPlatform platform;
    LinkSetup link;
    Preferences prefs;
    std::unique_ptr<Glossary> glossary;
    Scanner scanner;
    std::shared_ptr<Overlay> overlay;
    ScreenWords screenWords;
    ScreenColours colours;
    AppWindow appWindow;
    Bridge bridge;
    Hotkey hotkey;
    LessonShortcut lessonShortcut;
    State state_;

    // Runs `f` on this controller if it still exists.
    template <typename F> auto weakly(F f) {
        return [weak = weak_from_this(), f](auto&&... args) {
            if (auto self = weak.lock()) f(*self, std::forward<decltype(args)>(args)...);
        };
    }
};

} // namespace tesk::app
