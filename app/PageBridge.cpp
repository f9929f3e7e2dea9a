// The page bridge: the page's messages, one by one, and the host's ways of
// bringing the page forward or asking the user.

#include "app/AppDelegate.h"
#include "app/Scripts.h"
#include "app/Url.h"
#include "language/PageWords.h"
#include "language/Romanisation.h"
#include "language/Text.h"
#include "link/Base64.h"
#include "platform/JsonInput.h"

#include <random>

namespace tesk::app {

namespace {

using json = nlohmann::json;

// A field of the wanted JSON type, else absent.
std::optional<std::string> text(const json& m, const char* key) {
    // A key that is missing or holds another type gives nullopt, so callers choose the default
    // with value_or. find() on a value that is not an object gives end(), so that case is covered
    // too.
    auto it = m.find(key);
    if (it == m.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}
// Only a real JSON boolean counts. The number 1 or the string "true" is treated like a missing
// key, and the caller's default applies.
std::optional<bool> flag(const json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}
// The pointer refers into `m` itself, so it is valid only while that message lives unchanged. Null
// stands for both a missing key and a value that is not an array.
const json* listOf(const json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end() || !it->is_array()) return nullptr;
    return &*it;
}
// A list of strings; a list holding anything else counts as absent (empty),
// as a word's "aliases" do.
std::vector<std::string> strings(const json* l) {
    std::vector<std::string> out;
    if (!l) return out;
    for (auto& v : *l) {
        // Returning here also drops the strings gathered so far: ["a", 1, "b"] gives an empty
        // list, not "a" alone.
        if (!v.is_string()) return {};
        out.push_back(v.get<std::string>());
    }
    return out;
}

// A random identifier made from two 64-bit draws. The generator is static, so it is seeded once
// and each call carries on its sequence.
std::string uuid() {
    static std::mt19937_64 random{std::random_device{}()};
    std::uint64_t hi = random(), lo = random();
    // Bits 12 to 15 of `hi` are cleared and set to 0100, so the third printed group begins with 4.
    hi = (hi & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull; // version 4
    // The top two bits of `lo` become 10, so the fourth printed group begins with 8, 9, A or B.
    lo = (lo & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull; // variant 1
    char buf[40];
    // The groups print as 8, 4, 4, 4 and 12 digits, which with four dashes makes 36 characters and
    // a terminator, within the 40 of the buffer.
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", unsigned(hi >> 32),
                  unsigned((hi >> 16) & 0xFFFF), unsigned(hi & 0xFFFF), unsigned(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

} // namespace

// Maps a message's "type" to the method that takes it. A new page message needs an entry here,
// since fromPage() drops types it does not find. "browsers" and "addExtension" share one handler,
// which passes the whole message on.
const std::map<std::string, AppDelegate::Handler, std::less<>>& AppDelegate::pageHandlers() {
    static const std::map<std::string, Handler, std::less<>> handlers{
        {"turnOn", &AppDelegate::turnOnMessage},
        {"signedIn", &AppDelegate::signedInMessage},
        {"lang", &AppDelegate::langMessage},
        {"matchColours", &AppDelegate::matchColoursMessage},
        {"readScreens", &AppDelegate::readScreensMessage},
        {"look", &AppDelegate::lookMessage},
        {"resume", &AppDelegate::resumeMessage},
        {"words", &AppDelegate::wordsMessage},
        {"sentences", &AppDelegate::sentencesMessage},
        {"senses", &AppDelegate::sensesMessage},
        {"appsOff", &AppDelegate::appsOffMessage},
        {"listApps", &AppDelegate::listAppsMessage},
        {"status", &AppDelegate::statusMessage},
        {"notify", &AppDelegate::notifyMessage},
        {"openURL", &AppDelegate::openURLMessage},
        {"pageError", &AppDelegate::pageErrorMessage},
        {"lessonShortcut", &AppDelegate::lessonShortcutMessage},
        {"browsers", &AppDelegate::browsersMessage},
        {"addExtension", &AppDelegate::browsersMessage},
    };
    return handlers;
}

void AppDelegate::fromPage(const json& message) {
    // Nested too deeply to be walked or copied safely: malformed.
    if (!platform::jsonDepthWithin(message) || !message.is_object()) return;
    // The type must be known to be a string before get_ref below, which throws on any other JSON
    // type.
    auto type = message.find("type");
    if (type == message.end() || !type->is_string()) return;
    auto& handlers = pageHandlers();
    auto handler = handlers.find(type->get_ref<const std::string&>());
    if (handler != handlers.end()) (this->*handler->second)(message);
}

// The welcome is recorded whether or not the permission is there. With it, the page is told at
// once that the service is on; without it, the user is asked.
void AppDelegate::turnOnMessage(const json&) {
    prefs.set(keys::welcomed, true);
    if (trusted())
        appWindow.run(Scripts::serviceChanged());
    else
        askForTrust();
}

void AppDelegate::signedInMessage(const json& message) {
    prefs.set(keys::welcomed, true);
    langMessage(message);
}

void AppDelegate::langMessage(const json& message) {
    auto code = text(message, "lang");
    // An unknown code leaves the stored language, the menu and the scan as they are. This also
    // guards signedInMessage(), which may carry no language at all.
    if (!code || !Lang::from(*code)) return;
    prefs.set(keys::lang, *code);
    buildMenu();
    wakeAndTick();
}

void AppDelegate::matchColoursMessage(const json& message) {
    // The page sends the state it wants while the controller has only a toggle, so it toggles just
    // when the two differ. A missing flag counts as off. Turning on may first ask the user, so the
    // setting need not have changed on return.
    if (flag(message, "on").value_or(false) != prefs.get(keys::matchColours)) toggleMatch();
}

void AppDelegate::readScreensMessage(const json& message) {
    // Here a missing flag counts as on, the same as the setting's own default.
    if (flag(message, "on").value_or(true) != prefs.get(keys::readScreens)) toggleReadScreens();
}

void AppDelegate::lookMessage(const json& message) {
    // Each field is taken separately, so a message with only one of them leaves the other setting
    // alone.
    if (auto v = flag(message, "showRoman")) prefs.set(keys::roman, *v);
    if (auto v = flag(message, "toneColours")) prefs.set(keys::toneColours, *v);
    buildMenu();
    wakeAndTick();
}

void AppDelegate::resumeMessage(const json&) {
    // Works in one direction only: it never pauses, and a repeated message does nothing, unlike
    // toggle().
    if (prefs.get(keys::on)) return;
    prefs.set(keys::on, true);
    buildMenu();
    sendHostState();
}

// Replaces the glossary's words and its options together. A flag left out means false, not
// unchanged, so the page must send the full set of options each time.
void AppDelegate::wordsMessage(const json& message) {
    static const json none = json::array();
    const json* list = listOf(message, "words");
    // A message without a list is handled as an empty list rather than ignored.
    auto page = pageWords(list ? *list : none);
    glossary->setWords(page.entries, page.fresh, flag(message, "every").value_or(false));
    glossary->smart = flag(message, "smartWords").value_or(false);
    state_.sentencesOn = flag(message, "sentences").value_or(false);
    // Texts are collected only while sentence readings are wanted. When they are turned off, the
    // readings already held are dropped as well.
    scanner.collectTexts = state_.sentencesOn;
    if (!state_.sentencesOn) state_.sentences.clear();
    auto code = text(message, "lang");
    // Compared with lang(), not with the raw setting. If the stored code is unknown and so reads
    // as "yue", a message saying "yue" writes nothing.
    if (code && Lang::from(*code) && *code != lang().rawValue()) {
        prefs.set(keys::lang, *code);
        buildMenu();
    }
    wakeAndTick();
}

// Turns the page's split sentences into syllables, stored under the sentence's own text. A result
// without a text or a parts list is skipped, and the others still count.
void AppDelegate::sentencesMessage(const json& message) {
    auto current = lang();
    if (auto results = listOf(message, "results")) {
        for (auto& result : *results) {
            if (!result.is_object()) continue;
            auto sentence = text(result, "text");
            auto parts = listOf(result, "parts");
            if (!sentence || !parts) continue;
            std::vector<Syllable> syllables;
            for (auto& part : *parts) {
                static const json empty = json::object();
                // A part that is not an object is read as one with empty text and reading, so it
                // does not cost the sentence its other parts.
                const json& p = part.is_object() ? part : empty;
                auto chars = text(p, "text").value_or("");
                auto roman = text(p, "roman").value_or("");
                Entry entry;
                // The same text and reading go into both pairs of fields, so they are found
                // whichever pair the current language uses.
                entry.zh = entry.yue = chars;
                entry.py = entry.jy = roman;
                auto got = Romanisation::syllables(entry, current);
                if (got && !got->empty()) {
                    syllables.insert(syllables.end(), got->begin(), got->end());
                } else {
                    // No usable reading: one syllable per character.
                    for (auto& c : Romanisation::characters(chars))
                        syllables.push_back(Syllable{c, "", 0});
                }
            }
            // A sentence sent again replaces its earlier syllables.
            state_.sentences[*sentence] = std::move(syllables);
        }
    }
    // Keeps the store bounded by emptying it whole, not by dropping the oldest. With 499 sentences
    // held, two new ones make 501, and all go, the new ones included.
    if (state_.sentences.size() > 500) state_.sentences.clear();
    wakeAndTick();
}

void AppDelegate::sensesMessage(const json& message) {
    if (auto results = listOf(message, "results")) {
        for (auto& result : *results) {
            if (!result.is_object()) continue;
            auto sentence = text(result, "text");
            if (!sentence) continue;
            auto key = toUtf16(*sentence);
            // With picks, the sentence has its answer. Without them it is taken out of `asked`, so
            // that it no longer counts as asked.
            if (auto picks = listOf(result, "picks"))
                glossary->answers[key] = pagePicks(*picks);
            else
                glossary->asked.erase(key);
            // Checked after each result, so later results survive the clearing. With 400 answers
            // held and three new ones arriving, the first makes 401 and empties the map, and the
            // other two remain.
            if (glossary->answers.size() > 400) glossary->answers.clear();
        }
    }
    wakeAndTick();
}

void AppDelegate::appsOffMessage(const json& message) {
    auto ids = strings(listOf(message, "ids"));
    // The set is replaced, not added to, so a missing or empty list leaves no app off.
    scanner.off = std::set<std::string>(ids.begin(), ids.end());
    wakeAndTick();
}

void AppDelegate::listAppsMessage(const json&) {
    sendApps();
}

void AppDelegate::statusMessage(const json& message) {
    auto account = text(message, "account");
    // The account line is also read as a signal: the second value depends on this exact wording,
    // so a change of the text in the page must be made here too.
    state_.accountState = {account && !account->empty(),
                           account && *account == "Progress not saved yet"};
    // The whole status is replaced, and a missing field becomes empty instead of keeping its old
    // value. statusMenu() leaves out the lines whose texts are empty.
    state_.status =
        Status{text(message, "title").value_or(""),         text(message, "line").value_or(""),
               text(message, "more").value_or(""),          strings(listOf(message, "practise")),
               text(message, "practiseLabel").value_or(""), account.value_or("")};
    buildMenu();
}

void AppDelegate::notifyMessage(const json& message) {
    notify(text(message, "title").value_or("Tesk"), text(message, "body").value_or(""),
           text(message, "open").value_or("today"));
}

void AppDelegate::openURLMessage(const json& message) {
    auto url = text(message, "url");
    if (!url) return;
    auto parsed = Url::parse(*url);
    // Only https addresses with a host are opened; other schemes, such as http or file, are
    // dropped without a message.
    if (parsed && parsed->scheme == "https" && parsed->host && !parsed->host->empty())
        platform.workspace.openURL(*url);
}

void AppDelegate::pageErrorMessage(const json& message) {
    log("page: " + text(message, "message").value_or("?"));
}

void AppDelegate::lessonShortcutMessage(const json& message) {
    lessonShortcut.shortcutMessage(message);
}

void AppDelegate::browsersMessage(const json& message) {
    sendBrowsers(message);
}

void AppDelegate::sendBrowsers(const json& message) {
    // The callbacks below may run after this method has returned, so they hold a weak pointer.
    // Once the delegate is gone, logging does nothing and the live set is empty.
    auto weak = weak_from_this();
    Browsers::Context context{platform.loop,
                              link.browsers,
                              link.bridge.home,
                              link.bridge.extensionDir,
                              &Browsers::all(),
                              [weak](const std::string& line) {
                                  if (auto self = weak.lock()) self->log(line);
                              }};
    // The live set is taken when each list is made, which may be after an
    // extension was added.
    auto live = [weak] {
        auto self = weak.lock();
        return self ? self->bridge.browsersWithExtension() : std::set<std::string>{};
    };
    Browsers::pageMessage(message, live, context,
                          weakly([](AppDelegate& d, const std::string& s) { d.appWindow.run(s); }));
}

void AppDelegate::sendHostState() {
    // The page is told "paused", the opposite of the stored `on`, hence the negation.
    appWindow.run(Scripts::hostState(trusted(), !prefs.get(keys::on), prefs.get(keys::roman),
                                     prefs.get(keys::toneColours), prefs.get(keys::matchColours),
                                     prefs.get(keys::readScreens)));
}

void AppDelegate::sendApps() {
    // Read on a background thread: only the workspace and copies are used
    // there; the result comes back to the main thread.
    auto own = ownIdentifier();
    // The task holds the workspace and the loop by reference, so both must outlive it.
    auto& workspace = platform.workspace;
    auto& loop = platform.loop;
    auto weak = weak_from_this();
    loop.background([&workspace, &loop, own, weak] {
        json apps = json::array();
        // Starting with the program's own identifier lets the duplicate test below leave the
        // program itself out of the list.
        std::set<std::string> seen{own};
        for (auto& app : workspace.installedApplications()) {
            if (app.identifier.empty() || !seen.insert(app.identifier).second) continue;
            std::string icon;
            if (!app.iconPng.empty()) icon = "data:image/png;base64," + base64(app.iconPng);
            apps.push_back({{"id", app.identifier}, {"name", app.name}, {"icon", icon}});
        }
        // A name that is not valid UTF-8 makes the encoding fail, and then no list is sent.
        auto encoded = Scripts::compact(apps);
        if (!encoded) return;
        // The weak pointer is locked only on the main thread, so the background task can never
        // hold the last reference to the delegate.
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
    // A context belongs to one word, so it is used only when there is just one. The word "bank"
    // with the context "river bank" gives {"context": {"bank": "river bank"}}.
    if (words.size() == 1 && context) options["context"] = {{words[0], *context}};
    if (fromScreen) options["fromScreen"] = true;
    // Options travel only with a single word. Several words, no options, or options that cannot be
    // encoded all fall through to the plain target below.
    if (words.size() == 1 && !options.empty()) {
        if (auto encoded = Scripts::compact(options)) {
            appWindow.show();
            appWindow.run(Scripts::learn(
                Scripts::compactOrEmptyList(json::array({"learn:" + words[0]})), *encoded));
            return;
        }
    }
    std::string joined;
    // The words "tea" and "milk" give the target "learn:tea,milk".
    for (std::size_t i = 0; i < words.size(); ++i)
        joined += (i ? "," : "") + words[i];
    open("learn:" + joined);
}

void AppDelegate::startLesson(const std::string& source) {
    log("start a lesson: " + source);
    appWindow.show();
    appWindow.run(Scripts::lesson(source));
    // A lesson started in any other way, such as "menu", sets this flag.
    if (source != "shortcut") prefs.set(keys::shortcutHinted, true);
}

void AppDelegate::ask(const std::string& title, const std::string& body, const std::string& yes,
                      const std::string& no, std::function<void(bool)> done) {
    appWindow.show();
    // With no loaded page there is nobody to answer, so `done` gets false at once, before this
    // method returns. Otherwise it is called later, with the page's answer.
    if (!appWindow.hasWindow() || !appWindow.loaded()) return done(false);
    // The order body, yes, no, title must match the names that Scripts::ask() unpacks. Only a JSON
    // true counts as yes; no result or another type counts as no.
    appWindow.evaluate(
        Scripts::ask(Scripts::compactOrEmptyList(json::array({body, yes, no, title}))),
        [done](std::optional<json> r) { done(r && r->is_boolean() && r->get<bool>()); });
}

void AppDelegate::notify(const std::string& title, const std::string& body,
                         const std::string& openTarget) {
    platform::Notification n;
    // Each notification gets an identifier of its own, so two with the same text stay distinct.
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
