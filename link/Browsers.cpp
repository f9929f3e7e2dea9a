/*
 * Joins a fixed table of browsers with what the desktop and the extension folder report, and turns
 * the result into list entries, user messages and page scripts. A page message enters at
 * pageMessage(), which runs list() directly or add() followed by list(), and each outcome goes
 * back as one script call. Nothing is cached between calls: the application lookup, the package
 * file and the store identifiers are consulted again every time. Desktop answers can arrive late
 * or on another thread, so callbacks hold copies or shared pointers and hop through the loop
 * before they touch shared state. The manifest builders at the end only return values and paths
 * and write nothing.
 */
#include "link/Browsers.h"

#include "link/Base64.h"
#include "link/NativeHost.h"
#include "platform/JsonInput.h"
#include "tesk/Config.h"

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::Browsers {

namespace {

using json = nlohmann::json;

// stat() follows symbolic links, so a dangling link counts as absent, and so does a path that
// can't be reached for lack of permission.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The result points into the context's registry, so it is valid only while that vector stays
// unchanged. Null means an unknown identifier.
const Browser* find(const std::string& id, const Context& context) {
    for (auto& b : *context.registry)
        if (b.id == id) return &b;
    return nullptr;
}

} // namespace

// Built on the first call and then kept for the life of the process, so pointers to its entries
// stay valid. Entry order is the order of list(), and within an entry the first installed
// identifier wins. Brave and Vivaldi name the "chrome" store, so one Chrome store identifier
// serves all three browsers.
const std::vector<Browser>& all() {
    static const std::vector<Browser> registry{
        {"chrome",
         "Google Chrome",
         {"google-chrome", "google-chrome-beta", "google-chrome-unstable"},
         Kind::chromium("google-chrome", "chrome")},
        {"firefox", "Firefox", {"firefox", "firefox-esr", "org.mozilla.firefox"}, Kind::firefox()},
        {"edge",
         "Microsoft Edge",
         {"microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev"},
         Kind::chromium("microsoft-edge", "edge")},
        {"brave",
         "Brave",
         {"brave-browser"},
         Kind::chromium("BraveSoftware/Brave-Browser", "chrome")},
        {"vivaldi", "Vivaldi", {"vivaldi-stable"}, Kind::chromium("vivaldi", "chrome")},
    };
    return registry;
}

// Used only when a Context points its registry here. Of the two tables, only this one has a Safari
// entry, which is what leads into the Safari branches of state(), list() and add().
const std::vector<Browser>& macAll() {
    static const std::vector<Browser> registry{
        {"safari", "Safari", {"com.apple.Safari"}, Kind::safari()},
        {"chrome",
         "Google Chrome",
         {"com.google.Chrome"},
         Kind::chromium("Google/Chrome", "chrome")},
        {"firefox",
         "Firefox",
         {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition"},
         Kind::firefox()},
        {"edge",
         "Microsoft Edge",
         {"com.microsoft.edgemac"},
         Kind::chromium("Microsoft Edge", "edge")},
        {"brave",
         "Brave",
         {"com.brave.Browser"},
         Kind::chromium("BraveSoftware/Brave-Browser", "chrome")},
        {"vivaldi", "Vivaldi", {"com.vivaldi.Vivaldi"}, Kind::chromium("Vivaldi", "chrome")},
    };
    return registry;
}

// The candidates are tried in order, so with both folders present the one beside the executable
// wins. The returned path may still contain "/../".
std::optional<std::string> extensionDir(const std::string& binDir) {
    for (auto candidate : {binDir + "/resources/extension", binDir + "/../share/tesk/extension"})
        if (isFolder(candidate)) return candidate;
    return std::nullopt;
}

// A missing folder, an unreadable file or malformed JSON gives an empty map rather than an error,
// which callers see as "no store has the extension yet".
std::map<std::string, std::string> storeIDs(const std::optional<std::string>& folder) {
    std::map<std::string, std::string> out;
    if (!folder) return out;
    std::ifstream file(*folder + "/stores.json", std::ios::binary);
    if (!file) return out;
    std::stringstream text;
    text << file.rdbuf();
    auto stores = platform::parseJsonInput(text.str());
    if (!stores || !stores->is_object()) return out;
    // Empty and non-string values are left out, so a key's presence alone means a usable
    // identifier. With {"chromeWebStoreID": "abc", "edgeAddonsID": ""} the map is {chrome: abc}:
    // Chrome, Brave and Vivaldi become "ready" while Edge stays "soon".
    auto take = [&](const char* member, const char* store) {
        auto it = stores->find(member);
        if (it != stores->end() && it->is_string() && !it->get<std::string>().empty())
            out[store] = it->get<std::string>();
    };
    take("chromeWebStoreID", "chrome");
    take("edgeAddonsID", "edge");
    return out;
}

std::optional<std::string> firefoxFile(const std::optional<std::string>& folder) {
    if (!folder) return std::nullopt;
    auto path = *folder + "/tesk-firefox.xpi";
    if (!exists(path)) return std::nullopt;
    return path;
}

// With only google-chrome-beta installed, the first identifier finds nothing and the second
// supplies the path.
std::optional<std::string> appURL(const Browser& browser, const Context& context) {
    for (auto& id : browser.bundleIDs)
        if (auto path = context.apps.appPath(id)) return path;
    return std::nullopt;
}

std::string storePage(const std::string& store, const std::string& id) {
    if (store == "edge") return "https://microsoftedge.microsoft.com/addons/detail/" + id;
    return "https://chromewebstore.google.com/detail/" + id;
}

// A live report under any of the browser's identifiers wins over everything else, even when
// appURL() would pick a different one and even when no package or store identifier is there.
std::string state(const Browser& browser, const std::set<std::string>& on, const Context& context) {
    for (auto& id : browser.bundleIDs)
        if (on.count(id)) return "on";
    switch (browser.kind.type) {
    case Kind::Type::safari:
        return "off";
    case Kind::Type::firefox:
        return firefoxFile(context.extensionDir) ? "ready" : "soon";
    case Kind::Type::chromium:
        // Nothing on this desktop records that the store page was opened, so
        // an added extension shows as "on" once it reports itself.
        return storeIDs(context.extensionDir).count(browser.kind.store) ? "ready" : "soon";
    }
    return "soon";
}

void list(const std::set<std::string>& on, std::function<void(json)> done, const Context& context) {
    // Shared because the timer and Safari's callback below can both run after this function has
    // returned.
    auto entries = std::make_shared<json>(json::array());
    for (auto& browser : *context.registry) {
        auto app = appURL(browser, context);
        if (!app) continue;
        auto png = context.apps.iconPNG(*app);
        std::string icon = png.empty() ? "" : "data:image/png;base64," + tesk::base64(png);
        entries->push_back({{"id", browser.id},
                            {"name", browser.name},
                            {"icon", icon},
                            {"state", state(browser, on, context)}});
    }

    // The size serves as "no Safari to ask": with three entries and no Safari the index stays 3,
    // and done runs before list() returns. A Safari that already reported itself is not asked
    // either.
    std::size_t safari = entries->size();
    for (std::size_t i = 0; i < entries->size(); ++i)
        if ((*entries)[i]["id"] == "safari" && (*entries)[i]["state"] != "on") safari = i;
    if (safari == entries->size()) {
        done(*entries);
        return;
    }

    // Safari answers on its own time; after 2 s the entry stays "off". Only
    // the first of the two counts.
    auto finished = std::make_shared<bool>(false);
    // Both callers reach this on the loop, one by timer and one by post(), so the plain flag needs
    // no lock. The timer is not cancelled; when it fires after an answer, it finds the flag set
    // and does nothing.
    auto finish = [done, entries, finished, safari](bool enabled) {
        if (*finished) return;
        *finished = true;
        (*entries)[safari]["state"] = enabled ? "on" : "off";
        done(*entries);
    };
    context.loop.after(2.0, [finish] { finish(false); });
    auto& loop = context.loop;
    // Copied because the callback may outlive the caller's Context. The loop is held by reference
    // and must outlive the callback.
    auto logLine = context.log;
    context.apps.safariState(
        build::ExtensionBundleID,
        [&loop, finish, logLine](std::optional<bool> enabled, std::optional<std::string> error) {
            if (error) {
                if (logLine)
                    logLine("safari state: " + *error);
                else
                    NativeHost::log("safari state: " + *error);
            }
            // An error or an empty answer counts as not enabled, so the entry ends as "off".
            bool enabledNow = enabled.value_or(false);
            loop.post([finish, enabledNow] { finish(enabledNow); });
        });
}

void add(const std::string& id, std::function<void(std::optional<std::string>)> done,
         const Context& context) {
    auto& loop = context.loop;
    // Posting even the immediate answers means done never runs inside add(), so callers see the
    // same order whether the browser is unknown or has to be opened first.
    auto answer = [&loop, done](std::optional<std::string> message) {
        loop.post([done, message] { done(message); });
    };
    const Browser* browser = find(id, context);
    if (!browser) return answer(std::nullopt);
    // The lookup is repeated here, so a browser removed after the list was made gives no message.
    auto app = appURL(*browser, context);
    if (!app) return answer(std::nullopt);

    switch (browser->kind.type) {
    case Kind::Type::safari:
        context.apps.showSafariSettings(build::ExtensionBundleID, [answer](bool ok) {
            answer(ok ? "In Safari's settings, tick Tesk to switch it on."
                      : "Open Safari \u203A Settings \u203A Extensions and tick Tesk. If it isn't "
                        "there, open Tesk once from Applications.");
        });
        return;
    case Kind::Type::firefox: {
        auto file = firefoxFile(context.extensionDir);
        if (!file) return answer(std::nullopt);
        context.apps.openFiles({*file}, *app, [answer](bool ok) {
            answer(ok ? "Firefox asks you to add Tesk. Click Add."
                      : "Firefox didn't open. Try again.");
        });
        return;
    }
    case Kind::Type::chromium: {
        // Chromium-family browsers on Linux install external extensions only
        // from folders that root owns, so a per-user file would never be
        // read: the browser opens the extension's page in its store instead,
        // where the user adds it.
        auto stores = storeIDs(context.extensionDir);
        auto store = stores.find(browser->kind.store);
        if (store == stores.end()) return answer(std::nullopt);
        // Copied by value because the callback may run after the registry entry behind the pointer
        // is out of reach.
        auto name = browser->name;
        context.apps.openURL(storePage(browser->kind.store, store->second), *app,
                             [answer, name](bool ok) {
                                 answer(ok ? name + " shows Tesk in its extension store. Add it "
                                                    "there."
                                           : name + " didn't open. Try again.");
                             });
        return;
    }
    }
    answer(std::nullopt);
}

void pageMessage(const json& message, std::function<std::set<std::string>()> live,
                 const Context& context, std::function<void(const std::string&)> run) {
    if (!message.is_object() || !run) return;
    auto type = message.find("type");
    if (type == message.end() || !type->is_string()) return;
    // The lambda below can run long after this call, so it carries its own Context; the loop and
    // apps inside are still references and must live on.
    Context copy = context;
    auto sendBrowsers = [live, copy, run] {
        list(
            live ? live() : std::set<std::string>{},
            [run](json entries) {
                if (auto script = setScript(entries)) run(*script);
            },
            copy);
    };
    if (*type == "browsers") {
        sendBrowsers();
    } else if (*type == "addExtension") {
        std::string id;
        if (auto b = message.find("browser"); b != message.end() && b->is_string())
            id = b->get<std::string>();
        // The message is sent before the fresh list. An identifier that isn't in the registry
        // gives no message, and the page still gets its list.
        add(
            id,
            [run, sendBrowsers](std::optional<std::string> said) {
                if (said)
                    if (auto script = saidScript(*said)) run(*script);
                sendBrowsers();
            },
            context);
    }
}

// dump() throws on text that isn't valid UTF-8; then there is no script and the page keeps what it
// shows.
std::optional<std::string> setScript(const json& list) {
    try {
        return "TeskBrowsers.set(" + list.dump() + ")";
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> saidScript(const std::string& message) {
    try {
        // Serialising the text inside an array quotes and escapes it, and [0] takes it out again
        // as a plain string. The message Click "Add" becomes TeskBrowsers.said(["Click
        // \"Add\""][0]).
        return "TeskBrowsers.said(" + json::array({message}).dump() + "[0])";
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// Browsers find a host by its file name, so this must match the "name" inside both manifests; all
// three use the same constant.
std::string manifestName() {
    return std::string(build::NativeHostName) + ".json";
}

json chromiumManifest(const std::string& executable,
                      const std::map<std::string, std::string>& stores) {
    json origins = json::array();
    // Chromium compares whole origins without wildcards, and the closing slash is part of the
    // format. The built-in identifier is always allowed, so an empty store map still gives a
    // working list.
    origins.push_back(std::string("chrome-extension://") + build::ChromeExtensionID + "/");
    for (auto& [store, id] : stores)
        origins.push_back("chrome-extension://" + id + "/");
    return {{"name", build::NativeHostName},
            {"description", "Tesk"},
            {"path", executable},
            {"type", "stdio"},
            {"allowed_origins", origins}};
}

// Firefox lists bare extension identifiers under "allowed_extensions" where Chromium expects
// origins.
json firefoxManifest(const std::string& executable) {
    return {{"name", build::NativeHostName},
            {"description", "Tesk"},
            {"path", executable},
            {"type", "stdio"},
            {"allowed_extensions", json::array({build::FirefoxExtensionID})}};
}

// The settings folder is tested, but the returned subfolder may not exist yet. This list is
// separate from the registry and also covers chromium and the Chrome preview channels, so a new
// browser has to be added in both places.
std::vector<std::string> chromiumHostFolders(const std::string& home) {
    static const char* dirs[] = {
        "google-chrome", "google-chrome-beta", "google-chrome-unstable",
        "chromium",      "microsoft-edge",     "BraveSoftware/Brave-Browser",
        "vivaldi",
    };
    std::vector<std::string> out;
    for (auto dir : dirs) {
        auto folder = home + "/.config/" + dir;
        if (isFolder(folder)) out.push_back(folder + "/NativeMessagingHosts");
    }
    return out;
}

std::string firefoxHostFolder(const std::string& home) {
    return home + "/.mozilla/native-messaging-hosts";
}

// A profile folder is enough, which covers a Firefox installed outside the system paths tried
// next.
bool firefoxPresent(const std::string& home) {
    if (isFolder(home + "/.mozilla/firefox")) return true;
    for (auto app : {"/usr/bin/firefox", "/usr/bin/firefox-esr", "/usr/lib/firefox/firefox",
                     "/usr/lib/firefox-esr/firefox-esr"})
        if (exists(app)) return true;
    return false;
}

} // namespace tesk::Browsers
