#pragma once
// The main window: the web app from the "web" resource folder in a web view.
// Loads the page lazily, queues fire-and-forget scripts until the first load
// has finished, accepts messages only from the page's own files in its main
// frame, keeps every other navigation out of the window (links open in the
// user's browser), grants the microphone to its own files only, and lets the
// page choose one photo.

#include "platform/Application.h"
#include "platform/WebView.h"
#include "platform/Workspace.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::app {

class AppWindow {
public:
    struct Platform {
        platform::WebHost& web;
        platform::Workspace& workspace;
        platform::Application& application;
        // Whether the process may read other applications' text now.
        std::function<bool()> trusted;
        // Finds the web app's folder; absent when it is missing.
        std::function<std::optional<std::filesystem::path>()> findWeb;
    };

    static constexpr double width = 1100;
    static constexpr double height = 780;
    static constexpr double minWidth = 380;
    static constexpr double minHeight = 560;
    static constexpr const char* handlerName = "tesk";
    static constexpr const char* photoMessage = "Choose a photo for your friends";

    explicit AppWindow(Platform platform);
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    // Creates the window and web view and starts loading the page, once;
    // does not show the window. Tries again later while the folder is missing.
    void load();
    // Runs a script in the page without waiting; queued until the page has
    // loaded.
    void run(const std::string& script);
    // Runs `script` as the body of an async function in the page; `done` gets
    // its result, or absent on failure or before the page has loaded (never
    // queued).
    void evaluate(const std::string& script,
                  std::function<void(std::optional<nlohmann::json>)> done);
    // Whether the URL is a file inside the web folder.
    bool isBundled(const std::optional<std::string>& url) const;
    // Loads if needed, makes the window key and front, and activates the
    // application.
    void show();

    // The document-start script, with whether the process is trusted.
    static std::string userScript(bool serviceOn);

    std::function<void(const nlohmann::json&)> onMessage;
    std::function<void()> onLoad;

    bool hasWindow() const { return window_ != nullptr; }
    bool loaded() const { return loaded_; }
    const std::vector<std::string>& pending() const { return pending_; }
    const std::optional<std::filesystem::path>& webDir() const { return webDir_; }

private:
    void didFinish();
    void didReceive(const platform::PageMessage& message);
    bool decidePolicy(const platform::Navigation& navigation);
    static bool mediaPermission(const platform::MediaRequest& request);
    void fileChooser(std::function<void(std::optional<std::vector<std::string>>)> done);

    Platform platform_;
    std::unique_ptr<platform::WebWindow> window_;
    bool loaded_ = false;
    std::vector<std::string> pending_;
    std::optional<std::filesystem::path> webDir_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tesk::app
