// Launch and lifecycle: construction and wiring, the single instance with
// its hand-over, the launch sequence, the accessibility permission and the
// relaunch, reopen, the Dock menu and the menu refresh on open.

#include "app/AppDelegate.h"

#include "app/Scripts.h"
#include "tesk/Config.h"

namespace tesk::app {

namespace {

std::shared_ptr<Overlay> makeOverlay(platform::AppPlatform& p) {
    return Overlay::create({p.loop, p.displays, p.overlayWindows, p.pointer, p.fonts});
}

} // namespace

// The members after platform are built from it and not from p, which has been moved from, so
// platform has to be declared ahead of them. A null glossary is replaced by an empty one, which
// lets view() dereference it without a test.
AppDelegate::AppDelegate(platform::AppPlatform p, LinkSetup l, std::unique_ptr<Glossary> g)
    : platform(std::move(p)), link(std::move(l)), prefs(platform.settings),
      glossary(g ? std::move(g) : std::make_unique<Glossary>(std::vector<Entry>{})),
      scanner(platform.accessibility, std::int32_t(platform.process.pid())),
      screenWords(platform.loop, platform.capture, platform.recognition, platform.displays,
                  platform.input),
      colours(platform.loop, platform.capture, platform.displays,
              std::int32_t(platform.process.pid())),
      appWindow(AppWindow::Platform{
          platform.web, platform.workspace, platform.application, [this] { return trusted(); },
          [this] { return platform.findResource ? platform.findResource("web") : std::nullopt; }}),
      bridge(platform.loop, link.bridge), hotkey(platform.hotkeys),
      lessonShortcut(
          platform.settings, platform.systemShortcuts, hotkey,
          LessonShortcut::Page{[this](const std::string& script) { appWindow.run(script); },
                               [this] { return appWindow.hasWindow() && appWindow.loaded(); },
                               [this](const std::string& body, auto done) {
                                   appWindow.evaluate(body, std::move(done));
                               }},
          [this] { buildMenu(); }) {
    // The clocks start at construction, so the first spans are measured from here rather than from
    // a default time.
    state_.lastTick = platform.loop.now();
    state_.paceLog.since = platform.loop.now();
    state_.window.since = platform.loop.now();
}

// Bundles references to the live parts, not copies of them. The overlay goes in as a plain pointer
// because it is null until applicationDidFinishLaunching has made it.
AppDelegate::View AppDelegate::view() const {
    return {*glossary, scanner, overlay.get(),  screenWords,
            appWindow, bridge,  lessonShortcut, state_};
}

// Each handle is tested first, because a copy that handed over to a running one returned from the
// launch before setting them.
AppDelegate::~AppDelegate() {
    if (state_.timer) platform.loop.cancel(*state_.timer);
    if (state_.trustWatch) platform.loop.cancel(*state_.trustWatch);
    if (state_.trustWait) platform.loop.cancel(*state_.trustWait);
    if (state_.activityMonitor) platform.input.remove(*state_.activityMonitor);
    // The timer's handle still holds a value after the cancel above. It is set in the same launch
    // pass as the change watcher, so it tells whether there is a watcher to take off.
    if (state_.timer) platform.accessibility.watchChanges(nullptr);
}

// Construction and wiring are two steps because weak_from_this() is empty until a shared_ptr owns
// the object, so callbacks that hold the delegate weakly have to wait for wire().
std::shared_ptr<AppDelegate> AppDelegate::create(platform::AppPlatform p, LinkSetup l,
                                                 std::unique_ptr<Glossary> g) {
    std::shared_ptr<AppDelegate> self(new AppDelegate(std::move(p), std::move(l), std::move(g)));
    self->wire();
    return self;
}

// Runs before the launch creates the status item, so the handlers are in place when the item
// appears.
void AppDelegate::wire() {
    platform.statusBar.onAction(
        weakly([](AppDelegate& d, const platform::MenuItem& item) { d.menuAction(item); }));
    platform.statusBar.onMenuWillOpen(weakly([](AppDelegate& d) { d.menuNeedsUpdate(); }));
}

void AppDelegate::log(const std::string& line) const {
    if (platform.log) platform.log(line);
}

std::string AppDelegate::ownIdentifier() const {
    return platform.process.identifier().value_or(build::AppBundleID);
}

bool AppDelegate::trusted() const {
    return platform.accessibility.trusted();
}

bool AppDelegate::captureAllowed() const {
    return platform.capture.preflight();
}

// Needs an object already owned by a shared_ptr, as create() returns it, since the application is
// passed a weak pointer to it.
void AppDelegate::prepare() {
    platform.application.setDelegate(weak_from_this());
    platform.application.setActivationPolicy(prefs.get(keys::inDock)
                                                 ? platform::ActivationPolicy::regular
                                                 : platform::ActivationPolicy::accessory);
    platform.application.setMainMenu(mainMenu());
}

// Looks for another live process with the same identifier, leaving out this one and those that
// have ended. The first match in runningCopy turns this process into a hand-over copy: the launch,
// links, reopen and the Dock menu all test it, so it has to be set before they run.
void AppDelegate::applicationWillFinishLaunching() {
    auto identifier = ownIdentifier();
    auto own = platform.process.pid();
    for (auto& app : platform.workspace.runningApplications(identifier)) {
        if (app.pid != own && !app.terminated) {
            state_.runningCopy = app;
            break;
        }
    }
}

// Either hands over to the running copy and returns with nothing set up, or builds the whole
// program. The order matters in the second case: callbacks are set before the part that calls them
// is loaded or started, and the stored words are read before the menu that counts them.
void AppDelegate::applicationDidFinishLaunching() {
    if (state_.runningCopy) {
        log("another Tesk is running (" + state_.runningCopy->location.value_or("?") +
            "): handing over to it");
        platform.workspace.activate(*state_.runningCopy);
        // The delay leaves time for applicationOpenURLs to pass a link on to the running copy;
        // that path ends this process by itself once the link is delivered.
        platform.loop.after(1.5,
                            weakly([](AppDelegate& d) { d.platform.application.terminate(); }));
        return;
    }

    // The overlay and its click.
    overlay = makeOverlay(platform);
    overlay->onClick = weakly([](AppDelegate& d, const Entry& entry) { d.overlayClicked(entry); });
    // The status item.
    platform.statusBar.createItem();
    // Today's words, as stored for today.
    state_.teskedDay = platform.loop.today().text();
    state_.teskedToday = prefs.tesked(state_.teskedDay);
    // The menu, with the count just read.
    buildMenu();
    // The page's messages and loads.
    appWindow.onMessage =
        weakly([](AppDelegate& d, const nlohmann::json& message) { d.fromPage(message); });
    // A freshly loaded page has neither the shortcut nor the host state, so both are sent on a
    // load and not just once at launch.
    appWindow.onLoad = weakly([](AppDelegate& d) {
        d.lessonShortcut.sendShortcut();
        d.sendHostState();
    });
    // The page starts loading; the window stays hidden.
    appWindow.load();
    // The text service reaches the controller as the application's
    // delegate (saveToTesk); nothing to register here.
    // The host state waits in the page's queue until it has loaded.
    sendHostState();
    // The trust watch: the page and the menu follow a change within 5 s.
    state_.trustedAtWatch = trusted();
    state_.trustWatch = platform.loop.every(5.0, 0.0, weakly([](AppDelegate& d) {
                                                // The answer is compared with the last one seen, so
                                                // the page and the menu are updated on a change and
                                                // not every 5 s. Permission given 7 s after launch
                                                // is noticed at about 10 s, and one taken away is
                                                // noticed in the same way.
                                                bool now = d.trusted();
                                                if (now == d.state_.trustedAtWatch) return;
                                                d.state_.trustedAtWatch = now;
                                                d.sendHostState();
                                                d.buildMenu();
                                            }));
    // The extension link: its callbacks, then the socket.
    bridge.account = [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return Bridge::Account{};
        return Bridge::Account{self->state_.accountState.signedIn,
                               self->state_.accountState.anonymous};
    };
    // Asks the page for a sign-in code on behalf of the extension. Without a loaded page there is
    // nobody to ask, and done gets two absent values at once, so the caller is not left waiting.
    bridge.handoff = [weak = weak_from_this()](auto done) {
        auto self = weak.lock();
        if (!self || !self->appWindow.hasWindow() || !self->appWindow.loaded())
            return done(std::nullopt, std::nullopt);
        self->appWindow.evaluate(Scripts::handoff(), [done](std::optional<nlohmann::json> r) {
            // Takes a member only when it is a string, so {"code": 5, "message": "no"} gives an
            // absent code and the message "no". A result that is no object gives two absent
            // values.
            auto text = [&](const char* key) -> std::optional<std::string> {
                if (!r || !r->is_object()) return std::nullopt;
                auto it = r->find(key);
                if (it == r->end() || !it->is_string()) return std::nullopt;
                return it->get<std::string>();
            };
            done(text("code"), text("message"));
        });
    };
    // Works in both directions. A given profile is set in the page and answered with nothing;
    // without one, the page is asked for its own, and the reply is passed on only if it is an
    // object.
    bridge.voice = [weak = weak_from_this()](std::optional<nlohmann::json> profile, auto reply) {
        auto self = weak.lock();
        if (!self) return reply(std::nullopt);
        if (profile) {
            if (auto json = Scripts::compact(*profile)) {
                self->appWindow.run(Scripts::setVoiceProfile(*json));
                return reply(std::nullopt);
            }
        }
        if (!self->appWindow.hasWindow() || !self->appWindow.loaded()) return reply(std::nullopt);
        self->appWindow.evaluate(Scripts::voiceProfile(), [reply](std::optional<nlohmann::json> r) {
            if (r && r->is_object()) return reply(r);
            reply(std::nullopt);
        });
    };
    // The words go to two places, the program's own record and the page, so that both count them.
    // The day is wrapped in a one-element list because the script helper writes lists.
    bridge.tesked =
        weakly([](AppDelegate& d, const std::string& day, const std::vector<std::string>& words) {
            d.addTesked(words, day);
            d.appWindow.run(Scripts::met(Scripts::compactOrEmptyList(nlohmann::json::array({day})),
                                         Scripts::compactOrEmptyList(words)));
        });
    bridge.ask = [weak = weak_from_this()](const std::string& title, const std::string& text,
                                           const std::string& yes, const std::string& no,
                                           std::function<void(bool)> done) {
        auto self = weak.lock();
        // With the delegate gone no question can be shown, and the answer is the same as a "no".
        if (!self) return done(false);
        self->ask(title, text, yes, no, std::move(done));
    };
    // Started after its callbacks are set, so a request that arrives at once finds them.
    bridge.start();
    // The installed applications, read in the background.
    sendApps();
    // Notification clicks and their showing while in front.
    platform.notifications.setHandlers(
        {weakly([](AppDelegate& d, const nlohmann::json& info, std::function<void()> complete) {
             d.notificationClicked(info, std::move(complete));
         }),
         weakly([](AppDelegate& d, std::function<void(unsigned)> complete) {
             d.notificationWillPresent(std::move(complete));
         })});
    // The window on first run and after a relaunch.
    if (!prefs.get(keys::welcomed) || prefs.get(keys::reopenWindow)) {
        // The flag is cleared as it is used, so a relaunch from askForTrust opens the window once
        // and later launches stay quiet.
        prefs.set(keys::reopenWindow, false);
        appWindow.show();
    }
    // The tick.
    state_.timer = platform.loop.every(0.25, 0.05, weakly([](AppDelegate& d) { d.tick(); }));
    // The wake observers: a new picture read, input anywhere, another
    // application coming to the front, and new text in the application read
    // last.
    screenWords.onRead = weakly([](AppDelegate& d) { d.wake(); });
    using platform::InputKind;
    // Plain pointer movement is not in the list and so does not wake the program; dragging does.
    // The handle is kept for the destructor.
    state_.activityMonitor = platform.input.addGlobal(
        InputKind::leftMouseDown | InputKind::leftMouseUp | InputKind::rightMouseDown |
            InputKind::leftMouseDragged | InputKind::keyDown | InputKind::scrollWheel |
            InputKind::otherMouseDown,
        weakly([](AppDelegate& d, platform::InputKind) { d.wake(); }));
    state_.activationObserver =
        platform.workspace.onActivateApplication(weakly([](AppDelegate& d) { d.wake(); }));
    platform.accessibility.watchChanges(
        weakly([](AppDelegate& d, std::int32_t pid) { d.frontChanged(pid); }));
    // The lesson shortcut: register, tell the page, rebuild the menu.
    hotkey.onPress = weakly([](AppDelegate& d) { d.startLesson("shortcut"); });
    // Comes after onPress is set, so the key has its action as soon as it is registered.
    lessonShortcut.refresh();
    // One line in the shared log.
    std::string shortcut = "off";
    if (auto s = lessonShortcut.lessonShortcut()) {
        shortcut = s->label();
        if (lessonShortcut.shortcutTaken()) shortcut += " (taken by another app)";
    }
    log(std::string("launch: accessibility ") + (trusted() ? "allowed" : "not allowed") + ", " +
        (prefs.get(keys::on) ? "on" : "paused") + ", lesson shortcut " + shortcut);
}

// An entry whose text starts with "sentence:" is opened as it stands, prefix included. Any other
// is a word to learn, together with the context stored for it, if there is one.
void AppDelegate::overlayClicked(const Entry& entry) {
    if (entry.en.rfind("sentence:", 0) == 0) return open(entry.en);
    log("open from the screen: " + entry.en);
    std::optional<std::string> context;
    if (auto it = state_.contexts.find(entry.en); it != state_.contexts.end()) context = it->second;
    learn({entry.en}, context, true);
}

void AppDelegate::askForTrust() {
    platform.accessibility.askForTrust();
    // A second request replaces the wait of the first. Two waits running together could each start
    // a new copy.
    if (state_.trustWait) platform.loop.cancel(*state_.trustWait);
    // Polls once a second until the permission is there, then starts the program anew and ends
    // this process.
    state_.trustWait = platform.loop.every(
        1.0, 0.0, weakly([](AppDelegate& d) {
            if (!d.trusted()) return;
            // The wait ends before the relaunch, so it cannot fire again and start a second copy
            // while this one is closing.
            if (d.state_.trustWait) d.platform.loop.cancel(*d.state_.trustWait);
            d.state_.trustWait.reset();
            // Stored before the new copy starts, which reads it at the end of its launch to show
            // the window again.
            d.prefs.set(keys::reopenWindow, true);
            // The program's location goes in as the shell's first positional
            // parameter, so it reaches the command unchanged whatever it holds.
            d.platform.process.spawn(
                "/bin/sh", {"-c", "sleep 1; exec \"$1\"", "tesk", d.platform.process.location()});
            // This process should be gone before the shell's one-second sleep is over. Otherwise
            // the new copy would find it in applicationWillFinishLaunching and hand over to it
            // instead of launching.
            d.platform.application.terminate();
        }));
}

// A hand-over copy shows no window, since its page was never loaded and it is about to end.
bool AppDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
    if (state_.runningCopy) return false;
    appWindow.show();
    lessonShortcut.hintShortcut();
    return true;
}

std::optional<platform::Menu> AppDelegate::applicationDockMenu() {
    // A hand-over copy returned from the launch before reading the state behind the menu, so it
    // offers none.
    if (state_.runningCopy) return std::nullopt;
    return dockMenu();
}

// Called as the menu opens. The rebuild is posted to the loop so that the menu is not replaced
// from inside its own callback.
void AppDelegate::menuNeedsUpdate() {
    platform.loop.post(weakly([](AppDelegate& d) { d.buildMenu(); }));
}

} // namespace tesk::app
