#pragma once
// A web view without a page: it records the scripts the host runs, answers
// async calls from a responder the test sets, and lets the test play the
// page (finish a load, post messages, navigate, ask for media or a file).

#include "platform/WebView.h"

#include <deque>

namespace tesk::platform::sim {

class SimWebHost;

class SimWebWindow final : public WebWindow {
public:
    SimWebWindow(SimWebHost& host, WebWindowConfig config, Handlers handlers);
    ~SimWebWindow() override;

    void loadFile(const std::filesystem::path& file,
                  const std::filesystem::path& readAccess) override;
    void evaluate(const std::string& script) override { scripts_.push_back(script); }
    void callAsync(const std::string& body,
                   std::function<void(std::optional<nlohmann::json>)> done) override;
    void show() override {
        visible_ = true;
        ++shows_;
    }
    bool isVisible() const override { return visible_; }
    void runOpenPanel(const OpenPanel& panel,
                      std::function<void(std::optional<std::vector<std::string>>)> done) override;

    // Test controls: play the page.
    void finishLoad() {
        if (handlers_.didFinish) handlers_.didFinish();
    }
    void post(const PageMessage& message) {
        if (handlers_.message) handlers_.message(message);
    }
    // Posts from the loaded page's own main frame.
    void postFromPage(const nlohmann::json& body);
    bool navigate(const Navigation& navigation) {
        return handlers_.decidePolicy && handlers_.decidePolicy(navigation);
    }
    bool requestMedia(const MediaRequest& request) {
        return handlers_.mediaPermission && handlers_.mediaPermission(request);
    }
    // The page opens a file input; returns what the page receives.
    std::optional<std::optional<std::vector<std::string>>> chooseFile(bool allowsMultiple);
    void close() { visible_ = false; }

    // What happened.
    const WebWindowConfig& config() const { return config_; }
    const std::vector<std::string>& scripts() const { return scripts_; }
    void clearScripts() { scripts_.clear(); }
    const std::vector<std::string>& asyncBodies() const { return asyncBodies_; }
    std::optional<std::filesystem::path> loadedFile() const { return file_; }
    std::optional<std::filesystem::path> readAccess() const { return readAccess_; }
    int shows() const { return shows_; }
    const std::vector<OpenPanel>& panels() const { return panels_; }

private:
    SimWebHost& host_;
    WebWindowConfig config_;
    Handlers handlers_;
    std::vector<std::string> scripts_;
    std::vector<std::string> asyncBodies_;
    std::optional<std::filesystem::path> file_;
    std::optional<std::filesystem::path> readAccess_;
    std::vector<OpenPanel> panels_;
    bool visible_ = false;
    int shows_ = 0;
};

class SimWebHost final : public WebHost {
public:
    std::unique_ptr<WebWindow> create(const WebWindowConfig& config,
                                      WebWindow::Handlers handlers) override;

    // The window created last, while it lives.
    SimWebWindow* window() const { return window_; }
    int created() const { return created_; }

    // Answers async calls: the function body → its result (absent = failed).
    std::function<std::optional<nlohmann::json>(const std::string& body)> responder;
    // Answers the open panel: absent = cancel.
    std::optional<std::vector<std::string>> chosenFiles;

private:
    friend class SimWebWindow;
    SimWebWindow* window_ = nullptr;
    int created_ = 0;
};

} // namespace tesk::platform::sim
