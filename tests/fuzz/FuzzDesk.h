#pragma once
// One copy of the program on the simulated desktop for the targets that talk
// to the controller (page messages, links): every seam simulated, a resource
// folder with an empty web app, a small glossary, a frontmost window with a
// few lines of English, and a returning learner whose page has loaded.
//
// Building a controller costs far more than one input, so a desk serves a
// run of inputs and is then replaced: the simulated seams keep what they
// were asked to do, and that record must not grow for a whole fuzzing run.

#include "app/AppDelegate.h"
#include "language/Glossary.h"
#include "link/Browsers.h"
#include "platform/AppPlatform.h"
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
#include "tests/fuzz/FuzzKit.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace tesk::fuzz {

class FuzzDesk {
public:
    FuzzDesk() : program(&loop) {
        root = scratchFolder() / ("desk" + std::to_string(++made()));
        namespace fs = std::filesystem;
        fs::create_directories(root / "res" / "web");
        std::ofstream(root / "res" / "web" / "index.html") << "<html></html>";
        for (auto name : {"tesk-mac-cantonese.png", "tesk-mac-mandarin.png", "tesk-mac-paused.png"})
            std::ofstream(root / "res" / name) << "png";
        fs::create_directories(root / "home");
        ax.setTrusted(true);
        capture.setAllowed(true);
        settings.set("welcomed", true);

        app = app::AppDelegate::create(platformFor(), linkFor(), glossary());
        app->prepare();
        workspace->addRunning(
            {process.pid_, *process.identifier_, process.location_, false},
            {[this] { program.activate(); },
             [this](const std::vector<std::string>& urls) { program.openURLs(urls); }});
        program.launch();
        require(web.window() != nullptr, "the launched program has its window");
        web.window()->finishLoad();
        showText({u"The cat drinks water under a red tree.", u"A dog reads a book in the house!",
                  u"我 cat 猫 — dog? Tree."});
        loop.runUntilIdle();
    }
    ~FuzzDesk() {
        app.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    FuzzDesk(const FuzzDesk&) = delete;
    FuzzDesk& operator=(const FuzzDesk&) = delete;

    // Lets the controller do what the input started: queued work, then a
    // quarter second of ticks, fades and time-outs.
    void settle() {
        loop.runUntilIdle();
        loop.advance(0.25);
    }

    std::filesystem::path root;
    std::shared_ptr<platform::sim::SimWorkspace> workspace =
        std::make_shared<platform::sim::SimWorkspace>();
    platform::sim::SimLoop loop;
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
    std::shared_ptr<app::AppDelegate> app;

private:
    static int& made() {
        static int count = 0;
        return count;
    }

    static Entry entry(std::string en, std::string zh, std::string py, std::string yue,
                       std::string jy, bool ambiguous = false) {
        Entry e;
        e.en = std::move(en);
        e.zh = std::move(zh);
        e.py = std::move(py);
        e.yue = std::move(yue);
        e.jy = std::move(jy);
        if (ambiguous) e.ambiguous = true;
        return e;
    }

    static std::unique_ptr<Glossary> glossary() {
        std::vector<Entry> entries{
            entry("cat", "猫", "māo", "貓", "maau1"),
            entry("dog", "狗", "gǒu", "狗", "gau2"),
            entry("water", "水", "shuǐ", "水", "seoi2"),
            entry("tree", "树", "shù", "樹", "syu6"),
            entry("book", "书", "shū", "書", "syu1", true),
            entry("red", "红", "hóng", "紅", "hung4"),
            entry("house", "房子", "fángzi", "屋", "uk1"),
            entry("reads", "读", "dú", "讀", "duk6"),
        };
        return std::make_unique<Glossary>(std::move(entries));
    }

    platform::AppPlatform platformFor() {
        return platform::AppPlatform{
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
            [](const std::string&) {},
            [this](const std::string& name) -> std::optional<std::filesystem::path> {
                auto p = root / "res" / name;
                if (std::filesystem::exists(p)) return p;
                return std::nullopt;
            }};
    }

    // The socket under the desk's folder, on a desktop with no browsers.
    app::LinkSetup linkFor() {
        Bridge::Options options;
        options.socketPath = (root / "run" / "extension.sock").string();
        options.home = (root / "home").string();
        return {options, noBrowsers};
    }

    // A desktop with no browser installed: every question has the empty
    // answer, and nothing opens.
    struct NoBrowsers : Browsers::Apps {
        std::optional<std::string> appPath(const std::string&) const override {
            return std::nullopt;
        }
        bool running(const std::string&) const override { return false; }
        std::string iconPNG(const std::string&) const override { return {}; }
        void openFiles(const std::vector<std::string>&, const std::string&,
                       std::function<void(bool)> done) override {
            done(false);
        }
        void openApp(const std::string&, std::function<void(bool)> done) override { done(false); }
    } noBrowsers;

    void showText(const std::vector<std::u16string>& lines) {
        using platform::sim::SimNode;
        auto window = SimNode::make("AXWindow", platform::Rect{100, 100, 800, 600});
        double y = 140;
        for (auto& line : lines) {
            window->add(
                SimNode::text("AXStaticText", line, {120, y, 8.0 * double(line.size()), 16}));
            y += 20;
        }
        ax.addApplication({"org.example.Notes", 900, window, true});
        ax.setFrontmost(900);
    }
};

// The desk for the next input: a fresh one after every `runs` inputs.
inline FuzzDesk& deskFor(std::size_t runs) {
    static std::unique_ptr<FuzzDesk> desk;
    static std::size_t used = 0;
    if (!desk || used++ >= runs) {
        desk.reset();
        desk = std::make_unique<FuzzDesk>();
        used = 1;
    }
    return *desk;
}

} // namespace tesk::fuzz
