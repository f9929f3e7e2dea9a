#pragma once
// The browsers whose companion extension the page offers: which are
// installed, whether their extension works, and how to add it. Also the
// native-messaging manifests that let Chromium-family browsers and Firefox
// start this program's host mode.
//
// On Linux the registry names the Linux packages and the folders each
// browser reads on Linux; Safari does not exist here (its macOS entry is kept
// as data in macAll()).

#include "platform/Loop.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tesk::Browsers {

struct Kind {
    enum class Type { chromium, safari, firefox };
    Type type = Type::chromium;
    // chromium: the browser's settings folder (under ~/.config on Linux) and
    // the extension store it installs from ("chrome" or "edge").
    std::string dir;
    std::string store;

    static Kind chromium(std::string dir, std::string store) {
        return {Type::chromium, std::move(dir), std::move(store)};
    }
    static Kind safari() { return {Type::safari, {}, {}}; }
    static Kind firefox() { return {Type::firefox, {}, {}}; }
};

struct Browser {
    std::string id;
    std::string name;
    std::vector<std::string> bundleIDs; // application identifiers, preferred first
    Kind kind;
};

// This desktop's registry, in the order the page shows it.
const std::vector<Browser>& all();
// The macOS registry (Application Support folders, bundle identifiers).
const std::vector<Browser>& macAll();

// What the registry needs of the desktop. Completions may come on any
// thread; the registry moves them to the main loop.
class Apps {
public:
    virtual ~Apps() = default;
    // The installed application with this identifier, or none.
    virtual std::optional<std::string> appPath(const std::string& bundleID) const = 0;
    // Is an application with this identifier running?
    virtual bool running(const std::string& bundleID) const = 0;
    // The application's icon as a 64 × 64 PNG; empty when there is none.
    virtual std::string iconPNG(const std::string& appPath) const = 0;
    // Opens files with an application; done(true) when it opened.
    virtual void openFiles(const std::vector<std::string>& files, const std::string& appPath,
                           std::function<void(bool ok)> done) = 0;
    // Opens (starts or brings forward) an application.
    virtual void openApp(const std::string& appPath, std::function<void(bool ok)> done) = 0;
    // Opens a web address in an application (a browser); done(true) when it
    // opened. Browsers take addresses where they take files.
    virtual void openURL(const std::string& url, const std::string& appPath,
                         std::function<void(bool ok)> done) {
        openFiles({url}, appPath, std::move(done));
    }
    // Safari's word on the extension: enabled, or an error text.
    virtual void safariState(
        const std::string& /*extensionID*/,
        std::function<void(std::optional<bool> enabled, std::optional<std::string> error)> done) {
        done(std::nullopt, std::string("Safari is not available"));
    }
    // Shows Safari's settings for the extension; done(true) without an error.
    virtual void showSafariSettings(const std::string& /*extensionID*/,
                                    std::function<void(bool ok)> done) {
        done(false);
    }
};

// What a registry call works with.
struct Context {
    platform::Loop& loop;
    Apps& apps;
    // The user's home folder.
    std::string home;
    // The resources' "extension" folder, or none.
    std::optional<std::string> extensionDir;
    // The registry to use (all() unless a test says otherwise).
    const std::vector<Browser>* registry = &all();
    // Where log lines go (the shared log unless a test says otherwise).
    std::function<void(const std::string&)> log;
};

// The resources' "extension" folder for an executable in `binDir`: the
// build tree's bin/resources/extension or the installed share/tesk/extension.
std::optional<std::string> extensionDir(const std::string& binDir);

// Store → extension identifier from "stores.json", read afresh.
std::map<std::string, std::string> storeIDs(const std::optional<std::string>& extensionDir);
// "tesk-firefox.xpi" in the extension folder, when it exists.
std::optional<std::string> firefoxFile(const std::optional<std::string>& extensionDir);
// The browser's installed application, or none.
std::optional<std::string> appURL(const Browser& browser, const Context& context);
// The extension's page in a store ("chrome" or "edge") for its identifier.
std::string storePage(const std::string& store, const std::string& id);

// "on", "off", "ready" or "soon" ("added" is not given on this desktop).
std::string state(const Browser& browser, const std::set<std::string>& on, const Context& context);
// The installed browsers as {"id", "name", "icon", "state"}; done is called
// once, on the main loop, at once or within about 2 s.
void list(const std::set<std::string>& on, std::function<void(nlohmann::json)> done,
          const Context& context);
// Sets up the extension for one browser; done gets a message or none, once,
// on the main loop.
void add(const std::string& id, std::function<void(std::optional<std::string>)> done,
         const Context& context);

// The page's "browsers" and "addExtension" messages: answers through `run`
// (a script runner of the page) with "TeskBrowsers.said" for a message from
// add() and then "TeskBrowsers.set" with a fresh list. `live` gives the
// browsers whose extension is live at the moment the list is made.
void pageMessage(const nlohmann::json& message, std::function<std::set<std::string>()> live,
                 const Context& context, std::function<void(const std::string&)> run);

// The page calls for the list and for a message.
std::optional<std::string> setScript(const nlohmann::json& list);
std::optional<std::string> saidScript(const std::string& message);

// Native-messaging manifests.
std::string manifestName(); // NativeHostName + ".json"
nlohmann::json chromiumManifest(const std::string& executable,
                                const std::map<std::string, std::string>& stores);
nlohmann::json firefoxManifest(const std::string& executable);
// The NativeMessagingHosts folders of the Chromium-family browsers whose
// settings folder exists.
std::vector<std::string> chromiumHostFolders(const std::string& home);
std::string firefoxHostFolder(const std::string& home);
// Firefox has a profile folder or is installed.
bool firefoxPresent(const std::string& home);

} // namespace tesk::Browsers
