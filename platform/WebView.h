#pragma once
// The web view seam: one window holding one web view that shows the web app
// from its folder. The host runs scripts in the page and receives the page's
// messages with their sender; it decides navigations, media permissions and
// file choosers.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

// A message the page posted to the host's handler, with its sender.
struct PageMessage {
    nlohmann::json body;
    bool mainFrame = false;
    // The protocol of the sending frame's security origin ("file", "https", …).
    std::string originProtocol;
    // The URL of the sending frame's request.
    std::string url;
};

struct Navigation {
    enum class Type { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };
    std::string url;
    Type type = Type::other;
    // Absent for a navigation that opens a new window.
    std::optional<bool> targetIsMainFrame;
};

enum class MediaType { microphone, camera, cameraAndMicrophone };

// A request of the page for media capture.
struct MediaRequest {
    std::string originProtocol;
    MediaType type = MediaType::microphone;
};

// What the file chooser offers.
struct OpenPanel {
    std::string message;
    bool filesOnly = true;
    bool multiple = false;
    bool imagesOnly = true;
};

struct WebWindowConfig {
    std::string title;
    double width = 0;
    double height = 0;
    double minWidth = 0;
    double minHeight = 0;
    // Remembers the window's place and size under this name.
    std::string autosaveName;
    // Runs at document start, in the main frame only.
    std::string userScript;
    // The name of the page's message handler.
    std::string handlerName;
    // The page may read files beside it; media devices on, without a secure
    // connection; media plays without a user action; Tab focuses links; the
    // view draws no background of its own.
};

class WebWindow {
public:
    virtual ~WebWindow() = default;

    // Loads a local file, allowing reads inside `readAccess`.
    virtual void loadFile(const std::filesystem::path& file,
                          const std::filesystem::path& readAccess) = 0;
    // Runs a script in the page; its result and errors are dropped.
    virtual void evaluate(const std::string& script) = 0;
    // Runs `body` as the body of an async function in the page's world; `done`
    // gets its result, or absent when it failed.
    virtual void callAsync(const std::string& body,
                           std::function<void(std::optional<nlohmann::json>)> done) = 0;

    // Makes the window key and brings it to the front.
    virtual void show() = 0;
    virtual bool isVisible() const = 0;

    // Runs the open panel as a sheet on the window, or modally without one;
    // `done` gets the chosen files, or absent on cancel.
    virtual void
    runOpenPanel(const OpenPanel& panel,
                 std::function<void(std::optional<std::vector<std::string>>)> done) = 0;

    // Handlers, all called on the main thread.
    struct Handlers {
        // A navigation of the main frame finished.
        std::function<void()> didFinish;
        std::function<void(const PageMessage&)> message;
        // True allows the navigation.
        std::function<bool(const Navigation&)> decidePolicy;
        // True grants the request; the user is not prompted.
        std::function<bool(const MediaRequest&)> mediaPermission;
        // The page opened a file input.
        std::function<void(bool allowsMultiple,
                           std::function<void(std::optional<std::vector<std::string>>)> done)>
            fileChooser;
    };
};

class WebHost {
public:
    virtual ~WebHost() = default;
    // Creates the window (not shown) and its web view.
    virtual std::unique_ptr<WebWindow> create(const WebWindowConfig& config,
                                              WebWindow::Handlers handlers) = 0;
};

} // namespace tesk::platform
