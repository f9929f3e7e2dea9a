#pragma once
// The web window on WebKitGTK 4.1: a GTK window holding one web view.
//
// The web folder is served through a scheme of our own ("tesk-web://app/…")
// that answers only for files inside that folder (no file:// access at all),
// plus the extra names given at creation (the glossary beside the web root).
// Towards the host, pages of that scheme are reported as the folder's files
// ("file" origin, file:// URLs), which is what they stand for.
//
// The page's messages reach the host only from the main frame of our own
// scheme: the handler is registered in a script world of its own, whose relay
// script runs only in the top frame of our pages; the page's world gets a
// small `webkit.messageHandlers.<name>.postMessage` that hands messages to it.
// Sub-frames and pages of any other origin have no way to the handler.
//
// Closing the window hides it. The window's place is not remembered.

#include "platform/WebView.h"

#include <map>

namespace tesk::platform::linuxdesktop {

class WebKitWebHost final : public WebHost {
public:
    // `extraFiles` maps names at the web root to files elsewhere (a name
    // there wins over a file of the same name in the folder).
    explicit WebKitWebHost(std::map<std::string, std::filesystem::path> extraFiles = {});
    ~WebKitWebHost() override;

    std::unique_ptr<WebWindow> create(const WebWindowConfig& config,
                                      WebWindow::Handlers handlers) override;

    // The scheme's name, and the URL it gives a path inside the folder.
    static constexpr const char* scheme = "tesk-web";
    static std::string schemeURL(const std::string& relativePath);

    // The file a request path names inside `root` (or an extra name), absent
    // when it names anything outside the folder or nothing at all.
    static std::optional<std::filesystem::path>
    resolve(const std::filesystem::path& root, const std::string& requestPath,
            const std::map<std::string, std::filesystem::path>& extraFiles);

    struct Context;

private:
    std::shared_ptr<Context> context_;
};

} // namespace tesk::platform::linuxdesktop
