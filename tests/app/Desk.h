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

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

    app::AppPlatform platformFor() {
        Bridge::Options options;
        options.socketPath = (root / "run" / "extension.sock").string();
        options.home = (root / "home").string();
        return app::AppPlatform{
            loop,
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
            options,
            [this](const std::string& line) { logs.push_back(line); },
            [this](const std::string& name) -> std::optional<fs::path> {
                auto p = root / "res" / name;
                if (fs::exists(p)) return p;
                return std::nullopt;
            },
            [this](const json& message, std::function<void(const std::string&)> run) {
                browserMessages.push_back(message);
                run("TeskBrowsers.set([])");
            }};
    }

    // Creates the controller as the entry point does, without launching.
    app::AppDelegate& create(std::unique_ptr<Glossary> glossary = testGlossary()) {
        app = app::AppDelegate::create(platformFor(), std::move(glossary));
        app->prepare();
        return *app;
    }
    // Creates, registers this copy in the workspace, and launches.
    app::AppDelegate& launch(std::unique_ptr<Glossary> glossary = testGlossary()) {
        create(std::move(glossary));
        workspace->addRunning(
            {process.pid_, *process.identifier_, process.location_, false},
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
    void post(const json& message) { page().postFromPage(message); }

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
    std::vector<json> browserMessages;
    std::shared_ptr<app::AppDelegate> app;

private:
    std::size_t seen_ = 0;
};

inline bool contains(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

} // namespace tesk::test
