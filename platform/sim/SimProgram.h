#pragma once
// The program as a simulated desktop sees it: it keeps its Dock state, icon,
// badge and menus, counts activations and notes its end; the test plays the
// desktop (launch, reopen, links, the text service, user input).

#include "platform/Application.h"
#include "platform/Loop.h"

namespace tesk::platform::sim {

class SimProgram final : public Application {
public:
    explicit SimProgram(Loop* loop = nullptr) : loop_(loop) {}

    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) override {
        delegate_ = std::move(delegate);
    }
    void setActivationPolicy(ActivationPolicy policy) override {
        policy_ = policy;
        ++policyChanges_;
    }
    ActivationPolicy activationPolicy() const override { return policy_; }
    void setMainMenu(const Menu& menu) override { mainMenu_ = menu; }
    bool setIconImage(const std::filesystem::path& file) override {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) return false;
        icon_ = file;
        return true;
    }
    bool setDefaultIconImage() override {
        icon_ = std::filesystem::path("<default>");
        return true;
    }
    void setBadge(const std::optional<std::string>& label) override { badge_ = label; }
    void activate() override { ++activations_; }
    void terminate() override {
        terminated_ = true;
        if (loop_) loop_->quit();
    }
    void run() override {
        launch();
        if (loop_ && !terminated_) loop_->run();
    }

    // Test controls: the desktop's events.
    void launch() {
        if (auto d = delegate_.lock()) d->applicationWillFinishLaunching();
        if (auto d = delegate_.lock()) d->applicationDidFinishLaunching();
    }
    std::optional<bool> reopen(bool hasVisibleWindows) {
        if (auto d = delegate_.lock()) return d->applicationShouldHandleReopen(hasVisibleWindows);
        return std::nullopt;
    }
    std::optional<Menu> dockMenu() {
        if (auto d = delegate_.lock()) return d->applicationDockMenu();
        return std::nullopt;
    }
    void openURLs(const std::vector<std::string>& urls) {
        if (auto d = delegate_.lock()) d->applicationOpenURLs(urls);
    }
    void serviceText(const std::optional<std::string>& text) {
        if (auto d = delegate_.lock()) d->saveToTesk(text);
    }
    void chooseMenuItem(const MenuItem& item) {
        if (auto d = delegate_.lock()) d->menuAction(item);
    }

    const Menu& mainMenu() const { return mainMenu_; }
    const std::optional<std::filesystem::path>& icon() const { return icon_; }
    const std::optional<std::string>& badge() const { return badge_; }
    int activations() const { return activations_; }
    int policyChanges() const { return policyChanges_; }
    bool terminated() const { return terminated_; }

private:
    Loop* loop_;
    std::weak_ptr<ApplicationDelegate> delegate_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
    Menu mainMenu_;
    std::optional<std::filesystem::path> icon_;
    std::optional<std::string> badge_;
    int activations_ = 0;
    int policyChanges_ = 0;
    bool terminated_ = false;
};

} // namespace tesk::platform::sim
