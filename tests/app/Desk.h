#pragma once
// One copy of the program on the simulated desktop: every seam simulated, a
// resource folder with the web app and the Dock icons, and the controller.
// Two desks may share one workspace, as two copies on one desktop.

#include "app/AppDelegate.h"
#include "language/Glossary.h"
#include "platform/sim/MemorySettings.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimCapture.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimFonts.h"
#include "platform/sim/SimHotkeys.h"
#include "platform/sim/SimInputMonitor.h"
#include "platform/sim/SimLoop.h"
#include "platform/sim/SimNotifications.h"
#include "platform/sim/SimOverlayWindows.h"
#include "platform/sim/SimPointer.h"
#include "platform/sim/SimProcess.h"
#include "platform/sim/SimProgram.h"
#include "platform/sim/SimRecognition.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimSystemShortcuts.h"
#include "platform/sim/SimWebView.h"
#include "platform/sim/SimWorkspace.h"
#include "tesk/Config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tesk::test {

namespace fs = std::filesystem;
using json = nlohmann::json;
using platform::Rect;
using platform::sim::SimNode;
using platform::sim::SimNodeRef;

inline Entry entry(std::string en, std::string zh, std::string py, std::string yue,
                   std::string jy) {
    Entry e;
    e.en = std::move(en);
    e.zh = std::move(zh);
    e.py = std::move(py);
    e.yue = std::move(yue);
    e.jy = std::move(jy);
    return e;
}

inline std::unique_ptr<Glossary> testGlossary() {
    std::vector<Entry> entries{
        entry("cat", "猫", "māo", "貓", "maau1"),      entry("dog", "狗", "gǒu", "狗", "gau2"),
        entry("water", "水", "shuǐ", "水", "seoi2"),   entry("tree", "树", "shù", "樹", "syu6"),
        entry("book", "书", "shū", "書", "syu1"),      entry("red", "红", "hóng", "紅", "hung4"),
        entry("house", "房子", "fángzi", "屋", "uk1"),
    };
    return std::make_unique<Glossary>(std::move(entries));
}

// The desktop's installed browsers as a test sets them; opening works.
struct BrowserApps final : Browsers::Apps {
    std::map<std::string, std::string> installed; // identifier → path
    std::vector<std::string> opened;
    std::optional<std::string> appPath(const std::string& id) const override {
        auto it = installed.find(id);
        if (it == installed.end()) return std::nullopt;
        return it->second;
    }
    bool running(const std::string&) const override { return false; }
    std::string iconPNG(const std::string&) const override { return ""; }
    void openFiles(const std::vector<std::string>& files, const std::string& app,
                   std::function<void(bool)> done) override {
        opened.push_back(app + " < " + files.at(0));
        done(true);
    }
    void openApp(const std::string& app, std::function<void(bool)> done) override {
        opened.push_back(app);
        done(true);
    }
};

class Desk {
public:
    explicit Desk(std::shared_ptr<platform::sim::SimWorkspace> shared = nullptr,
                  platform::sim::SimLoop* sharedLoop = nullptr)
        : workspace(shared ? shared : std::make_shared<platform::sim::SimWorkspace>()),
          loop(sharedLoop ? *sharedLoop : ownLoop), program(&loop) {
        char pattern[] = "/tmp/tesk-desk-XXXXXX";
        root = mkdtemp(pattern);
        fs::create_directories(root / "res" / "web");
        std::ofstream(root / "res" / "web" / "index.html") << "<html></html>";
        for (auto name : {"tesk-mac-cantonese.png", "tesk-mac-mandarin.png", "tesk-mac-paused.png"})
            std::ofstream(root / "res" / name) << "png";
        fs::create_directories(root / "home");
        ax.setTrusted(true);
        capture.setAllowed(true);
    }
    ~Desk() {
        app.reset();
        fs::remove_all(root);
    }

    platform::AppPlatform platformFor() {
        return platform::AppPlatform{loop,
                                     settings,
                                     program,
                                     statusBar,
                                     web,
                                     notifications,
                                     *workspace,
                                     process,
                                     ax,
                                     capture,
                                     recognition,
                                     input,
                                     displays,
                                     overlayWindows,
                                     pointer,
                                     fonts,
                                     hotkeys,
                                     systemShortcuts,
                                     [this](const std::string& line) { logs.push_back(line); },
                                     [this](const std::string& name) -> std::optional<fs::path> {
                                         auto p = root / "res" / name;
                                         if (fs::exists(p)) return p;
                                         return std::nullopt;
                                     }};
    }
    // The socket under the desk's folder; this test program may connect, as
    // the host mode would.
    app::LinkSetup linkFor() {
        Bridge::Options options;
        options.socketPath = socketPath();
        options.home = (root / "home").string();
        if (auto self = Bridge::path(::getpid())) options.peers = {*self};
        return {options, browserApps};
    }
    std::string socketPath() const { return (root / "run" / "extension.sock").string(); }

    // One request line to the running program's socket, as a browser
    // extension's relay sends it; the reply line, or "" when none came.
    std::string askSocket(const std::string& line) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        auto path = socketPath();
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return "";
        std::string reply;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size())) {
            loop.runUntilIdle();
            char chunk[4096];
            ssize_t n;
            while ((n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
                reply.append(chunk, std::size_t(n));
        }
        ::close(fd);
        return reply;
    }

    // Creates the controller as the entry point does, without launching.
    app::AppDelegate& create(std::unique_ptr<Glossary> glossary = testGlossary()) {
        handedGlossary = glossary.get();
        app = app::AppDelegate::create(platformFor(), linkFor(), std::move(glossary));
        app->prepare();
        return *app;
    }
    // Creates, registers this copy in the workspace, and launches.
    app::AppDelegate& launch(std::unique_ptr<Glossary> glossary = testGlossary()) {
        create(std::move(glossary));
        workspace->addRunning(
            {process.pid_, process.identifier_.value_or(build::AppBundleID), process.location_,
             false},
            {[this] { program.activate(); },
             [this](const std::vector<std::string>& urls) { program.openURLs(urls); }});
        program.launch();
        return *app;
    }
    // The page finishes loading.
    void pageLoads() {
        ASSERT_NE(web.window(), nullptr);
        web.window()->finishLoad();
    }
    // A learner welcomed before: launched, the page loaded, the scripts so
    // far counted as seen.
    void launchReturning() {
        settings.set("welcomed", true);
        launch();
        pageLoads();
        newScripts();
    }
    platform::sim::SimWebWindow& page() { return *web.window(); }
    const std::vector<std::string>& scripts() { return web.window()->scripts(); }
    // Scripts run since the last call.
    std::vector<std::string> newScripts() {
        auto& all = web.window()->scripts();
        std::vector<std::string> out(all.begin() + std::ptrdiff_t(seen_), all.end());
        seen_ = all.size();
        return out;
    }
    // A message from the page, and what it sets going (a screen read runs
    // in the background and comes back by post).
    void post(const json& message) {
        page().postFromPage(message);
        loop.runUntilIdle();
    }
    // The page's "words" message: each word its own entry ("字" in both
    // scripts), new when listed in `fresh`.
    void postWords(const std::vector<std::string>& words,
                   const std::vector<std::string>& fresh = {}) {
        json list = json::array();
        for (auto& w : words)
            list.push_back({{"en", w},
                            {"zh", "字"},
                            {"yue", "字"},
                            {"isNew", std::find(fresh.begin(), fresh.end(), w) != fresh.end()}});
        post({{"type", "words"}, {"words", list}});
    }

    // A frontmost application window with these lines of text, 8 points per
    // character and 20 apart.
    SimNodeRef showText(const std::vector<std::u16string>& lines, std::int32_t pid = 900,
                        std::string identifier = "org.example.Notes") {
        auto window = SimNode::make("AXWindow", Rect{100, 100, 800, 600});
        double y = 140;
        for (auto& line : lines) {
            window->add(
                SimNode::text("AXStaticText", line, {120, y, 8.0 * double(line.size()), 16}));
            y += 20;
        }
        ax.addApplication({identifier, pid, window, true});
        ax.setFrontmost(pid);
        return window;
    }

    fs::path root;
    std::shared_ptr<platform::sim::SimWorkspace> workspace;
    platform::sim::SimLoop ownLoop;
    platform::sim::SimLoop& loop;
    platform::sim::MemorySettings settings;
    platform::sim::SimProgram program;
    platform::sim::SimStatusBar statusBar;
    platform::sim::SimWebHost web;
    platform::sim::SimNotifications notifications;
    platform::sim::SimProcess process;
    platform::sim::SimAccessibility ax;
    platform::sim::SimCapture capture;
    platform::sim::SimRecognition recognition;
    platform::sim::SimInputMonitor input;
    platform::sim::SimDisplays displays;
    platform::sim::SimOverlayWindows overlayWindows;
    platform::sim::SimPointer pointer;
    platform::sim::SimFonts fonts;
    platform::sim::SimHotkeys hotkeys;
    platform::sim::SimSystemShortcuts systemShortcuts;
    std::vector<std::string> logs;
    BrowserApps browserApps;
    std::shared_ptr<app::AppDelegate> app;
    // The glossary this desk handed to the controller.
    Glossary* handedGlossary = nullptr;

private:
    std::size_t seen_ = 0;
};

inline bool contains(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

} // namespace tesk::test
