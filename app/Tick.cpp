// The tick: decides whether a read is due, reads the frontmost window,
// chooses what is drawn, reports to the page, keeps the day's count and
// adapts its own pace.

#include "app/AppDelegate.h"
#include "app/Scripts.h"
#include "language/Text.h"

#include <charconv>
#include <cmath>

namespace tesk::app {

namespace {

using json = nlohmann::json;

double secondsBetween(std::chrono::system_clock::time_point from,
                      std::chrono::system_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A double as "0.25" or "2.0": the shortest text that reads back the same,
// with ".0" on whole numbers.
std::string decimal(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, ec == std::errc() ? end : buf);
    if (text.find_first_of(".en") == std::string::npos) text += ".0";
    return text;
}

std::string integerText(double value) {
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

// FNV-1a over the listed values.
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* data, std::size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    void text(const std::string& s) {
        bytes(s.data(), s.size());
        std::uint8_t end = 0xFF; // keeps "ab"+"c" apart from "a"+"bc"
        bytes(&end, 1);
    }
    void number(std::int64_t n) { bytes(&n, sizeof n); }
};

json setList(const std::set<std::string>& set) {
    json list = json::array();
    for (auto& s : set)
        list.push_back(s);
    return list;
}

} // namespace

void AppDelegate::wake() {
    pace.activeAt = platform.loop.mediaTime();
    pace.every = ScanPace::fastest;
    ++paceLog.wakes;
}

void AppDelegate::wakeAndTick() {
    wake();
    tick();
}

std::uint64_t AppDelegate::signature(const std::vector<Found>& shown, std::size_t found,
                                     int texts) {
    Hasher h;
    for (auto& word : shown)
        h.text(word.key);
    h.number(std::int64_t(found));
    h.number(texts);
    return h.h;
}

Found AppDelegate::sentenceWord(const Scanner::Text& text, const std::vector<Syllable>& syllables) {
    auto utf8 = toUtf8(text.text);
    Found word;
    word.rect = text.rect;
    word.key =
        "s:" + utf8 + "@" + integerText(text.rect.minX()) + "," + integerText(text.rect.minY());
    word.entry.en = "sentence:" + utf8;
    std::string chars;
    for (auto& s : syllables)
        chars += s.character;
    word.entry.zh = chars;
    word.entry.yue = chars;
    word.style = text.style;
    word.isNew = false;
    word.syllables = syllables;
    word.readable = true;
    return word;
}

void AppDelegate::tick() {
    if (!overlay) return; // not launched (or handing over): nothing to draw on
    // 1. Paused.
    if (!setting("on", true)) {
        overlay->clear();
        return;
    }
    // 2. Due?
    double now = platform.loop.mediaTime();
    bool due = now - pace.activeAt < ScanPace::eager || now - pace.lastScan >= pace.every - 0.01;
    if (!due) return;
    // 3.
    pace.lastScan = now;
    auto wall = platform.loop.now();
    double gap = secondsBetween(lastTick, wall);
    lastTick = wall;
    // 4.
    if (!trusted()) {
        overlay->clear();
        return;
    }
    // 5.
    scanner.leaveTo = bridge.browsersWithExtension();
    auto found = scanner.scan(*glossary);
    // 6. Words from pictures, where the scanner has none.
    if (setting("readScreens", true) && scanner.front) {
        auto& front = *scanner.front;
        screenWords.note(front.app, scanner.stats.texts);
        auto read = screenWords.words(front.app, front.pid, front.window, *glossary);
        std::size_t own = found.size();
        for (auto& word : read) {
            bool overlaps = false;
            for (std::size_t i = 0; i < own && !overlaps; ++i)
                overlaps = word.rect.intersects(found[i].rect);
            if (!overlaps) found.push_back(word);
        }
    }
    // 7. Sense questions.
    auto pending = std::move(glossary->pending);
    glossary->pending.clear();
    if (!pending.empty()) {
        json items = json::array();
        for (auto& q : pending) {
            json words = json::array();
            for (auto& w : q.words)
                words.push_back({w[0], w[1]});
            items.push_back({{"text", toUtf8(q.text)}, {"words", words}});
        }
        if (auto text = Scripts::compact(items)) appWindow.run(Scripts::askSenses(*text));
    }
    // 8. What may be shown.
    std::vector<Found> shown;
    for (auto& word : found)
        if (word.readable && (glossary->every || glossary->yours.count(word.entry.en)))
            shown.push_back(word);
    // 9. Sentences.
    if (sentencesOn) {
        json offers = json::array();
        for (std::size_t i = 0; i < scanner.texts.size(); ++i) {
            auto text = toUtf8(scanner.texts[i].text);
            if (!textsSent.insert(text).second) continue;
            json offer = {{"text", text}};
            if (i > 0) offer["before"] = toUtf8(scanner.texts[i - 1].text);
            offers.push_back(offer);
        }
        if (!offers.empty())
            if (auto text = Scripts::compact(offers)) appWindow.run(Scripts::askSentences(*text));
        if (textsSent.size() > 5000) textsSent.clear();
        for (auto& item : scanner.texts) {
            auto it = sentences.find(toUtf8(item.text));
            if (it == sentences.end()) continue;
            std::erase_if(shown, [&](const Found& w) { return w.rect.intersects(item.rect); });
            shown.push_back(sentenceWord(item, it->second));
        }
    }
    // 10.
    for (auto& word : shown)
        word.isNew = glossary->fresh.count(word.entry.en) > 0;
    // 11.
    contexts.clear();
    for (auto& word : shown)
        if (word.context) contexts.emplace(word.entry.en, toUtf8(*word.context));
    // 12.
    countTesked(shown);
    note(found, shown, gap);
    // 13. New words.
    std::vector<std::string> fresh;
    std::set<std::string> freshSet;
    for (auto& word : shown)
        if (word.isNew && freshSet.insert(word.entry.en).second) fresh.push_back(word.entry.en);
    std::set<std::string> added;
    for (auto& en : fresh)
        if (!lastNew.count(en)) added.insert(en);
    newOnScreen = fresh;
    lastNew = freshSet;
    if (!added.empty())
        appWindow.run(Scripts::newOnScreen(Scripts::compactOrEmptyList(setList(added))));
    // 14.–15. Draw.
    bool match = setting("matchColours", false);
    if (match) colours.refresh();
    Overlay::Background background;
    if (match && captureAllowed())
        background =
            [weak = weak_from_this()](const platform::Rect& r) -> std::optional<platform::Colour> {
            auto self = weak.lock();
            if (!self) return std::nullopt;
            return self->colours.colour(r);
        };
    overlay->show(shown, lang(), setting("roman", false), setting("toneColours", false),
                  background);
    // 16. Pace.
    auto sig = signature(shown, found.size(), scanner.stats.texts);
    if (!pace.last || *pace.last != sig)
        pace.every = ScanPace::fastest;
    else
        pace.every = std::min(pace.every * 2, ScanPace::slowest);
    pace.last = sig;
    // 17. The pace log.
    ++paceLog.reads;
    auto wallNow = platform.loop.now();
    if (secondsBetween(paceLog.since, wallNow) >= 60) {
        if (setting("debugPace", false))
            log("screen reads: " + std::to_string(paceLog.reads) + " in a minute, " +
                std::to_string(paceLog.wakes) + " wake-ups, last read " +
                integerText(scanner.stats.ms) + " ms, every " + decimal(pace.every) + " s");
        paceLog = {0, 0, wallNow};
    }
}

void AppDelegate::note(const std::vector<Found>& found, const std::vector<Found>& shown,
                       double gap) {
    if (!found.empty() && gap < 5) window.ms += gap * 1000;
    for (auto& word : found) {
        window.seen.insert(word.entry.en);
        window.found.insert(word.key);
    }
    for (auto& word : shown) {
        window.shown.insert(word.key);
        window.words.insert(word.entry.en);
        if (word.isNew) window.shownNew.insert(word.key);
    }
    auto now = platform.loop.now();
    if (secondsBetween(window.since, now) < 30) return;
    appWindow.run(Scripts::screen(static_cast<long long>(std::trunc(window.ms)),
                                  Scripts::compactOrEmptyList(setList(window.seen)),
                                  window.found.size(), window.shown.size(), window.shownNew.size(),
                                  Scripts::compactOrEmptyList(setList(window.words))));
    window = ExposureWindow{};
    window.since = now;
}

void AppDelegate::countTesked(const std::vector<Found>& shown) {
    std::vector<std::string> words;
    for (auto& word : shown)
        if (word.entry.en.rfind("sentence:", 0) != 0) words.push_back(word.entry.en);
    addTesked(words, platform.loop.today().text());
}

void AppDelegate::addTesked(const std::vector<std::string>& words, const std::string& day) {
    auto today = platform.loop.today().text();
    if (today != teskedDay) {
        platform.settings.remove("tesked:" + teskedDay);
        teskedDay = today;
        teskedToday.clear();
        updateIcons();
    }
    if (day != today) return;
    auto before = teskedToday.size();
    teskedToday.insert(words.begin(), words.end());
    if (teskedToday.size() == before) return;
    platform.settings.set("tesked:" + today, setList(teskedToday));
    updateIcons();
}

} // namespace tesk::app
