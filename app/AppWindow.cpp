/*
 * Hosts the web app's page in a native window and carries traffic both ways. load() finds the web
 * folder, creates the window and gives it handlers that lead back into this object. Scripts passed
 * to run() wait in pending_ until didFinish() marks the page loaded and sends them on in order.
 * Messages and main-frame navigations coming from the page are checked against webDir_, which
 * load() sets before the window exists.
 */
#include "app/AppWindow.h"

#include "app/Url.h"

namespace tesk::app {

AppWindow::AppWindow(Platform platform) : platform_(std::move(platform)) {}

// The trust state is written into the text as a literal, so the page sees the value from the
// moment load() built the window. The handler name "tesk" in the script has to stay equal to
// handlerName, or post() finds nothing to call.
std::string AppWindow::userScript(bool serviceOn) {
    return std::string("window.TeskHost = { kind: \"mac\", serviceOn: ") +
           (serviceOn ? "true" : "false") +
           ", post: (m) => webkit.messageHandlers.tesk.postMessage(m) };\n"
           "window.addEventListener(\"error\", (e) => webkit.messageHandlers.tesk.postMessage({ "
           "type: \"pageError\", message: `${e.message} "
           "${e.filename?.split(\"/\").pop()}:${e.lineno}` }));";
}

void AppWindow::load() {
    if (window_) return;
    auto web = platform_.findWeb ? platform_.findWeb() : std::nullopt;
    if (!web) return;
    // isBundled() compares paths as text, so the folder is made absolute first.
    webDir_ = standardised(std::filesystem::absolute(*web));

    platform::WebWindowConfig config;
    config.title = "Tesk";
    config.width = width;
    config.height = height;
    config.minWidth = minWidth;
    config.minHeight = minHeight;
    config.autosaveName = "TeskAppDesktop";
    config.userScript = userScript(platform_.trusted && platform_.trusted());
    config.handlerName = handlerName;

    // The handlers live inside the window, which this object owns; the token
    // still keeps a late call from a back-end harmless.
    std::weak_ptr<int> alive = alive_;
    platform::WebWindow::Handlers handlers;
    handlers.didFinish = [this, alive] {
        if (alive.lock()) didFinish();
    };
    handlers.message = [this, alive](const platform::PageMessage& m) {
        if (alive.lock()) didReceive(m);
    };
    handlers.decidePolicy = [this, alive](const platform::Navigation& n) {
        // Once the owner is gone the answer is false, which refuses the navigation.
        return alive.lock() && decidePolicy(n);
    };
    handlers.mediaPermission = [](const platform::MediaRequest& r) { return mediaPermission(r); };
    handlers.fileChooser = [this, alive](bool /*allowsMultiple*/, auto done) {
        if (!alive.lock()) return done(std::nullopt);
        fileChooser(std::move(done));
    };

    window_ = platform_.web.create(config, std::move(handlers));
    // window_ stays null when creation fails, so the next load() starts over.
    if (!window_) return;
    window_->loadFile(*webDir_ / "index.html", *webDir_);
}

void AppWindow::run(const std::string& script) {
    if (window_ && loaded_) {
        window_->evaluate(script);
    } else {
        pending_.push_back(script);
    }
}

void AppWindow::evaluate(const std::string& script,
                         std::function<void(std::optional<nlohmann::json>)> done) {
    if (!window_ || !loaded_) return done(std::nullopt);
    window_->callAsync(script, std::move(done));
}

bool AppWindow::isBundled(const std::optional<std::string>& url) const {
    if (!url || !webDir_) return false;
    auto parsed = Url::parse(*url);
    if (!parsed) return false;
    auto path = parsed->filePath();
    if (!path) return false;
    // The closing slash keeps sibling folders out: for /a/web, the file /a/web/index.html passes
    // but /a/web2/index.html does not.
    auto prefix = webDir_->string() + "/";
    return path->string().rfind(prefix, 0) == 0;
}

void AppWindow::show() {
    load();
    if (window_) window_->show();
    platform_.application.activate();
}

void AppWindow::didFinish() {
    // Set before the queue is sent, because run() would otherwise put each script straight back
    // into pending_. onLoad comes last, after the queued scripts.
    loaded_ = true;
    auto scripts = std::move(pending_);
    pending_.clear();
    for (auto& script : scripts)
        run(script);
    if (onLoad) onLoad();
}

void AppWindow::didReceive(const platform::PageMessage& message) {
    if (!message.mainFrame) return;
    if (message.originProtocol != "file") return;
    if (!isBundled(message.url)) return;
    if (!message.body.is_object()) return;
    if (onMessage) onMessage(message.body);
}

bool AppWindow::decidePolicy(const platform::Navigation& navigation) {
    // An absent targetIsMainFrame is treated like the main frame and goes through the checks
    // below.
    if (navigation.targetIsMainFrame && !*navigation.targetIsMainFrame) return true;
    if (isBundled(navigation.url)) return true;
    // A clicked web link goes to the browser and still ends in false, so the page itself stays
    // where it is.
    if (navigation.type == platform::Navigation::Type::linkActivated) {
        auto url = Url::parse(navigation.url);
        if (url && (url->scheme == "https" || url->scheme == "http"))
            platform_.workspace.openURL(navigation.url);
    }
    return false;
}

bool AppWindow::mediaPermission(const platform::MediaRequest& request) {
    return request.originProtocol == "file" && request.type == platform::MediaType::microphone;
}

void AppWindow::fileChooser(std::function<void(std::optional<std::vector<std::string>>)> done) {
    if (!window_) return done(std::nullopt);
    platform::OpenPanel panel;
    panel.message = photoMessage;
    panel.filesOnly = true;
    panel.multiple = false;
    panel.imagesOnly = true;
    window_->runOpenPanel(panel, [done = std::move(done)](auto files) {
        // One photo, whatever the page asked for.
        if (files && files->size() > 1) files->resize(1);
        done(std::move(files));
    });
}

} // namespace tesk::app
