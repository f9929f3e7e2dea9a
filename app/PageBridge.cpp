// The page bridge: the page's messages, one by one, and the host's ways of
// bringing the page forward or asking the user.

#include "app/AppDelegate.h"
#include "link/Base64.h"
#include "app/Scripts.h"
#include "app/Url.h"
#include "language/PageWords.h"
#include "language/Romanisation.h"
#include "language/Text.h"

#include <random>

namespace tesk::app {

namespace {

using json = nlohmann::json;

// A field of the wanted JSON type, else absent.
std::optional<std::string> text(const json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}
std::optional<bool> flag(const json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}
const json* list(const json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_array()) return nullptr;
    return &*it;
}
std::vector<std::string> strings(const json* l) {
    std::vector<std::string> out;
    if (l)
        for (auto& v : *l)
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

std::string uuid() {
    static std::mt19937_64 random{std::random_device{}()};
    std::uint64_t hi = random(), lo = random();
    hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull; // version 4
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // variant 1
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", unsigned(hi >> 32),
                  unsigned((hi >> 16) & 0xFFFF), unsigned(hi & 0xFFFF), unsigned(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

} // namespace

void AppDelegate::fromPage(const json& message) {
    if (!message.is_object()) return;
    auto type = text(message, "type");
    if (!type) return;
    const auto& t = *type;

    if (t == "turnOn") {
        platform.settings.set("welcomed", true);
        if (trusted())
            appWindow.run(Scripts::serviceChanged());
        else
            askForTrust();
    } else if (t == "signedIn" || t == "lang") {
        if (t == "signedIn") platform.settings.set("welcomed", true);
        auto code = text(message, "lang");
        if (code && Lang::from(*code)) {
            platform.settings.set("lang", *code);
            buildMenu();
            wakeAndTick();
        }
    } else if (t == "matchColours") {
        if (flag(message, "on").value_or(false) != setting("matchColours", false)) toggleMatch();
    } else if (t == "readScreens") {
        if (flag(message, "on").value_or(true) != setting("readScreens", true)) toggleReadScreens();
    } else if (t == "look") {
        if (auto v = flag(message, "showRoman")) platform.settings.set("roman", *v);
        if (auto v = flag(message, "toneColours")) platform.settings.set("toneColours", *v);
        buildMenu();
        wakeAndTick();
    } else if (t == "resume") {
        if (setting("on", true)) return;
        platform.settings.set("on", true);
        buildMenu();
        sendHostState();
    } else if (t == "words") {
        static const json none = json::array();
        const json* words = list(message, "words");
        auto page = pageWords(words ? *words : none);
        glossary->setWords(page.entries, page.fresh, flag(message, "every").value_or(false));
        glossary->smart = flag(message, "smartWords").value_or(false);
        sentencesOn = flag(message, "sentences").value_or(false);
        scanner.collectTexts = sentencesOn;
        if (!sentencesOn) sentences.clear();
        auto code = text(message, "lang");
        if (code && Lang::from(*code) && *code != lang().rawValue()) {
            platform.settings.set("lang", *code);
            buildMenu();
        }
        wakeAndTick();
    } else if (t == "sentences") {
        auto current = lang();
        if (auto results = list(message, "results")) {
            for (auto& result : *results) {
                if (!result.is_object()) continue;
                auto sentence = text(result, "text");
                auto parts = list(result, "parts");
                if (!sentence || !parts) continue;
                std::vector<Syllable> syllables;
                for (auto& part : *parts) {
                    static const json empty = json::object();
                    const json& p = part.is_object() ? part : empty;
                    auto chars = text(p, "text").value_or("");
                    auto roman = text(p, "roman").value_or("");
                    Entry entry;
                    entry.zh = entry.yue = chars;
                    entry.py = entry.jy = roman;
                    auto got = Romanisation::syllables(entry, current);
                    if (got && !got->empty()) {
                        syllables.insert(syllables.end(), got->begin(), got->end());
                    } else {
                        for (auto& c : Romanisation::characters(chars))
                            syllables.push_back(Syllable{c, "", 0});
                    }
                }
                sentences[*sentence] = std::move(syllables);
            }
        }
        if (sentences.size() > 500) sentences.clear();
        wakeAndTick();
    } else if (t == "senses") {
        if (auto results = list(message, "results")) {
            for (auto& result : *results) {
                if (!result.is_object()) continue;
                auto sentence = text(result, "text");
                if (!sentence) continue;
                auto key = toUtf16(*sentence);
                if (auto picks = list(result, "picks"))
                    glossary->answers[key] = pagePicks(*picks);
                else
                    glossary->asked.erase(key);
                if (glossary->answers.size() > 400) glossary->answers.clear();
            }
        }
        wakeAndTick();
    } else if (t == "appsOff") {
        auto ids = strings(list(message, "ids"));
        scanner.off = std::set<std::string>(ids.begin(), ids.end());
        wakeAndTick();
    } else if (t == "listApps") {
        sendApps();
    } else if (t == "status") {
        auto account = text(message, "account");
        accountState = {account && !account->empty(),
                        account && *account == "Progress not saved yet"};
        status =
            Status{text(message, "title").value_or(""),         text(message, "line").value_or(""),
                   text(message, "more").value_or(""),          strings(list(message, "practise")),
                   text(message, "practiseLabel").value_or(""), account.value_or("")};
        buildMenu();
    } else if (t == "notify") {
        notify(text(message, "title").value_or("Tesk"), text(message, "body").value_or(""),
               text(message, "open").value_or("today"));
    } else if (t == "openURL") {
        auto url = text(message, "url");
        if (!url) return;
        auto parsed = Url::parse(*url);
        if (parsed && parsed->scheme == "https" && parsed->host && !parsed->host->empty())
            platform.workspace.openURL(*url);
    } else if (t == "pageError") {
        log("page: " + text(message, "message").value_or("?"));
    } else if (t == "lessonShortcut") {
        lessonShortcut.shortcutMessage(message);
    } else if (t == "browsers" || t == "addExtension") {
        if (platform.browserMessage)
            platform.browserMessage(
                message, weakly([](AppDelegate& d, const std::string& s) { d.appWindow.run(s); }));
    }
}

void AppDelegate::sendHostState() {
    appWindow.run(Scripts::hostState(trusted(), !setting("on", true), setting("roman", false),
                                     setting("toneColours", false), setting("matchColours", false),
                                     setting("readScreens", true)));
}

void AppDelegate::sendApps() {
    // Read on a background thread: only the workspace and copies are used
    // there; the result comes back to the main thread.
    auto own = platform.process.identifier().value_or("");
    auto& workspace = platform.workspace;
    auto& loop = platform.loop;
    auto weak = weak_from_this();
    loop.background([&workspace, &loop, own, weak] {
        json apps = json::array();
        std::set<std::string> seen{own};
        for (auto& app : workspace.installedApplications()) {
            if (app.identifier.empty() || !seen.insert(app.identifier).second) continue;
            std::string icon;
            if (!app.iconPng.empty()) icon = "data:image/png;base64," + base64(app.iconPng);
            apps.push_back({{"id", app.identifier}, {"name", app.name}, {"icon", icon}});
        }
        auto encoded = Scripts::compact(apps);
        if (!encoded) return;
        loop.post([weak, script = Scripts::installedApps(*encoded)] {
            if (auto self = weak.lock()) self->appWindow.run(script);
        });
    });
}

void AppDelegate::open(const std::string& target) {
    appWindow.show();
    appWindow.run(Scripts::open(target));
}

void AppDelegate::learn(const std::vector<std::string>& words,
                        const std::optional<std::string>& context, bool fromScreen) {
    json options = json::object();
    if (words.size() == 1 && context) options["context"] = {{words[0], *context}};
    if (fromScreen) options["fromScreen"] = true;
    if (words.size() == 1 && !options.empty()) {
        if (auto encoded = Scripts::compact(options)) {
            appWindow.show();
            appWindow.run(Scripts::learn(
                Scripts::compactOrEmptyList(json::array({"learn:" + words[0]})), *encoded));
            return;
        }
    }
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i)
        joined += (i ? "," : "") + words[i];
    open("learn:" + joined);
}

void AppDelegate::startLesson(const std::string& source) {
    log("start a lesson: " + source);
    appWindow.show();
    appWindow.run(Scripts::lesson(source));
    if (source != "shortcut") platform.settings.set("shortcutHinted", true);
}

void AppDelegate::ask(const std::string& title, const std::string& body, const std::string& yes,
                      const std::string& no, std::function<void(bool)> done) {
    appWindow.show();
    if (!appWindow.hasWindow() || !appWindow.loaded()) return done(false);
    appWindow.evaluate(
        Scripts::ask(Scripts::compactOrEmptyList(json::array({body, yes, no, title}))),
        [done](std::optional<json> r) { done(r && r->is_boolean() && r->get<bool>()); });
}

void AppDelegate::notify(const std::string& title, const std::string& body,
                         const std::string& openTarget) {
    platform::Notification n;
    n.identifier = uuid();
    n.title = title;
    n.body = body;
    n.userInfo = {{"open", openTarget}};
    auto& notifications = platform.notifications;
    auto& loop = platform.loop;
    auto weak = weak_from_this();
    notifications.requestAuthorisation([&loop, weak, n](bool granted) {
        if (!granted) return;
        // The answer may come on another thread; post from the main one.
        loop.post([weak, n] {
            if (auto self = weak.lock()) self->platform.notifications.post(n);
        });
    });
}

} // namespace tesk::app
