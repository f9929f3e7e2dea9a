#pragma once
// The simulated desktop's workspace, shared by every simulated copy of the
// program: running applications (each copy registers itself with the way
// links reach it), activations, links opened in the browser, installed
// applications, and the news of another application becoming active.

#include "platform/Workspace.h"

#include <map>

namespace tesk::platform::sim {

class SimWorkspace final : public Workspace {
public:
    std::vector<RunningApp> runningApplications(const std::string& identifier) const override {
        std::vector<RunningApp> out;
        for (auto& r : running_)
            if (r.app.identifier == identifier) out.push_back(r.app);
        return out;
    }
    bool activate(const RunningApp& app) override {
        activated_.push_back(app.pid);
        for (auto& r : running_)
            if (r.app.pid == app.pid && r.onActivate) r.onActivate();
        return true;
    }
    bool openURL(const std::string& url) override {
        opened_.push_back(url);
        return true;
    }
    void open(const std::vector<std::string>& urls, const std::string& location,
              std::function<void(bool)> done) override {
        for (auto& r : running_) {
            if (r.app.location == location && !r.app.terminated && r.onOpen) {
                r.onOpen(urls);
                done(true);
                return;
            }
        }
        done(false);
    }
    std::vector<InstalledApp> installedApplications() const override {
        ++installedReads_;
        return installed;
    }
    std::shared_ptr<void> onActivateApplication(std::function<void()> handler) override {
        auto id = nextObserver_++;
        observers_[id] = std::move(handler);
        return std::shared_ptr<void>(nullptr, [this, id](void*) { observers_.erase(id); });
    }

    // Test controls.
    struct Hooks {
        std::function<void()> onActivate;
        std::function<void(const std::vector<std::string>&)> onOpen;
    };
    void addRunning(const RunningApp& app, Hooks hooks = {}) {
        running_.push_back({app, std::move(hooks.onActivate), std::move(hooks.onOpen)});
    }
    void setTerminated(pid_t pid) {
        for (auto& r : running_)
            if (r.app.pid == pid) r.app.terminated = true;
    }
    // Another application comes to the front.
    void activateOther() {
        auto observers = observers_;
        for (auto& [id, handler] : observers)
            handler();
    }
    std::vector<InstalledApp> installed;
    const std::vector<pid_t>& activated() const { return activated_; }
    const std::vector<std::string>& openedURLs() const { return opened_; }
    int installedReads() const { return installedReads_; }
    std::size_t observers() const { return observers_.size(); }

private:
    struct Running {
        RunningApp app;
        std::function<void()> onActivate;
        std::function<void(const std::vector<std::string>&)> onOpen;
    };
    std::vector<Running> running_;
    std::vector<pid_t> activated_;
    std::vector<std::string> opened_;
    mutable int installedReads_ = 0;
    std::map<int, std::function<void()>> observers_;
    int nextObserver_ = 1;
};

} // namespace tesk::platform::sim
