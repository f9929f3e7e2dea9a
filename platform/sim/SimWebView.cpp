#include "platform/sim/SimWebView.h"

namespace tesk::platform::sim {

SimWebWindow::SimWebWindow(SimWebHost& host, WebWindowConfig config, Handlers handlers)
    : host_(host), config_(std::move(config)), handlers_(std::move(handlers)) {}

SimWebWindow::~SimWebWindow() {
    if (host_.window_ == this) host_.window_ = nullptr;
}

void SimWebWindow::loadFile(const std::filesystem::path& file,
                            const std::filesystem::path& readAccess) {
    file_ = file;
    readAccess_ = readAccess;
}

void SimWebWindow::callAsync(const std::string& body,
                             std::function<void(std::optional<nlohmann::json>)> done) {
    asyncBodies_.push_back(body);
    std::optional<nlohmann::json> result;
    if (host_.responder) result = host_.responder(body);
    done(std::move(result));
}

void SimWebWindow::runOpenPanel(const OpenPanel& panel,
                                std::function<void(std::optional<std::vector<std::string>>)> done) {
    panels_.push_back(panel);
    done(host_.chosenFiles);
}

void SimWebWindow::postFromPage(const nlohmann::json& body) {
    PageMessage message;
    message.body = body;
    message.mainFrame = true;
    message.originProtocol = "file";
    message.url = file_ ? "file://" + file_->string() : std::string();
    post(message);
}

std::optional<std::optional<std::vector<std::string>>>
SimWebWindow::chooseFile(bool allowsMultiple) {
    if (!handlers_.fileChooser) return std::nullopt;
    std::optional<std::optional<std::vector<std::string>>> got;
    handlers_.fileChooser(allowsMultiple,
                          [&got](std::optional<std::vector<std::string>> files) { got = files; });
    return got;
}

std::unique_ptr<WebWindow> SimWebHost::create(const WebWindowConfig& config,
                                              WebWindow::Handlers handlers) {
    auto window = std::make_unique<SimWebWindow>(*this, config, std::move(handlers));
    window_ = window.get();
    ++created_;
    return window;
}

} // namespace tesk::platform::sim
