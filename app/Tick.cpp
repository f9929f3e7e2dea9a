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
    state_.pace.activeAt = platform.loop.mediaTime();
    state_.pace.every = ScanPace::fastest;
    ++state_.paceLog.wakes;
}

void AppDelegate::frontChanged(std::int32_t pid) {
    if (!scanner.front || scanner.front->pid != pid) return;
    wake();
    if (platform.loop.mediaTime() - state_.pace.lastScan >= ScanPace::fastest) tick();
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
    // Paused: nothing drawn, nothing read.
    if (!prefs.get(keys::on)) {
        overlay->clear();
        return;
    }
    // A read in flight finishes the tick it started; nothing new meanwhile.
    if (scanner.scanning()) return;
    // Due? Always soon after a wake, else after the current interval.
    double now = platform.loop.mediaTime();
    bool due = now - state_.pace.activeAt < ScanPace::eager ||
               now - state_.pace.lastScan >= state_.pace.every - 0.01;
    if (!due) return;
    // A read begins.
    state_.pace.lastScan = now;
    auto wall = platform.loop.now();
    double gap = secondsBetween(state_.lastTick, wall);
    state_.lastTick = wall;
    // Without trust nothing can be read: the overlay is cleared.
    if (!trusted()) {
        overlay->clear();
        return;
    }
    // Browsers with a live extension draw their own words.
    scanner.leaveTo = bridge.browsersWithExtension();
    // The screen is read in the background; the tick goes on when the
    // words come back.
    scanner.scanInBackground(
        platform.loop,
        [weak = weak_from_this()]() -> Glossary* {
            auto self = weak.lock();
            return self ? self->glossary.get() : nullptr;
        },
        weakly(
            [gap](AppDelegate& d, std::vector<Found> found) { d.scanned(std::move(found), gap); }));
}

void AppDelegate::scanned(std::vector<Found> found, double gap) {
    // Handed over, paused or no longer trusted while reading: what was read
    // is not drawn.
    if (!overlay) return;
    if (!prefs.get(keys::on) || !trusted()) {
        overlay->clear();
        return;
    }
    // Words from pictures, where the scanner has none.
    if (prefs.get(keys::readScreens) && scanner.front) {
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
    // Sense questions.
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
    // What may be shown.
    std::vector<Found> shown;
    for (auto& word : found)
        if (word.readable && (glossary->every || glossary->yours.count(word.entry.en)))
            shown.push_back(word);
    // Sentences.
    if (state_.sentencesOn) {
        json offers = json::array();
        for (std::size_t i = 0; i < scanner.texts.size(); ++i) {
            auto text = toUtf8(scanner.texts[i].text);
            if (!state_.textsSent.insert(text).second) continue;
            json offer = {{"text", text}};
            if (i > 0) offer["before"] = toUtf8(scanner.texts[i - 1].text);
            offers.push_back(offer);
        }
        if (!offers.empty())
            if (auto text = Scripts::compact(offers)) appWindow.run(Scripts::askSentences(*text));
        if (state_.textsSent.size() > 5000) state_.textsSent.clear();
        for (auto& item : scanner.texts) {
            auto it = state_.sentences.find(toUtf8(item.text));
            if (it == state_.sentences.end()) continue;
            std::erase_if(shown, [&](const Found& w) { return w.rect.intersects(item.rect); });
            shown.push_back(sentenceWord(item, it->second));
        }
    }
    // New words are the page's new words.
    for (auto& word : shown)
        word.isNew = glossary->fresh.count(word.entry.en) > 0;
    // The sentence around each drawn word, for its lesson.
    state_.contexts.clear();
    for (auto& word : shown)
        if (word.context) state_.contexts.emplace(word.entry.en, toUtf8(*word.context));
    // The day's count and the exposure report.
    countTesked(shown);
    note(found, shown, gap);
    // New words, told to the page when they first appear.
    std::vector<std::string> fresh;
    std::set<std::string> freshSet;
    for (auto& word : shown)
        if (word.isNew && freshSet.insert(word.entry.en).second) fresh.push_back(word.entry.en);
    std::set<std::string> added;
    for (auto& en : fresh)
        if (!state_.lastNew.count(en)) added.insert(en);
    state_.newOnScreen = fresh;
    state_.lastNew = freshSet;
    if (!added.empty())
        appWindow.run(Scripts::newOnScreen(Scripts::compactOrEmptyList(setList(added))));
    // Draw, matching the app's colours when asked and allowed.
    bool match = prefs.get(keys::matchColours);
    if (match) colours.refresh();
    Overlay::Background background;
    if (match && captureAllowed())
        background =
            [weak = weak_from_this()](const platform::Rect& r) -> std::optional<platform::Colour> {
            auto self = weak.lock();
            if (!self) return std::nullopt;
            return self->colours.colour(r);
        };
    overlay->show(shown, lang(), prefs.get(keys::roman), prefs.get(keys::toneColours), background);
    // Pace: fastest after a change, slower while the screen stays the same.
    auto sig = signature(shown, found.size(), scanner.stats.texts);
    if (!state_.pace.last || *state_.pace.last != sig)
        state_.pace.every = ScanPace::fastest;
    else
        state_.pace.every = std::min(state_.pace.every * 2, ScanPace::slowest);
    state_.pace.last = sig;
    // The pace log.
    ++state_.paceLog.reads;
    auto wallNow = platform.loop.now();
    if (secondsBetween(state_.paceLog.since, wallNow) >= 60) {
        if (prefs.get(keys::debugPace))
            log("screen reads: " + std::to_string(state_.paceLog.reads) + " in a minute, " +
                std::to_string(state_.paceLog.wakes) + " wake-ups, last read " +
                integerText(scanner.stats.ms) + " ms, every " + decimal(state_.pace.every) + " s");
        state_.paceLog = {0, 0, wallNow};
    }
}

void AppDelegate::note(const std::vector<Found>& found, const std::vector<Found>& shown,
                       double gap) {
    if (!found.empty() && gap < 5) state_.window.ms += gap * 1000;
    for (auto& word : found) {
        state_.window.seen.insert(word.entry.en);
        state_.window.found.insert(word.key);
    }
    for (auto& word : shown) {
        state_.window.shown.insert(word.key);
        state_.window.words.insert(word.entry.en);
        if (word.isNew) state_.window.shownNew.insert(word.key);
    }
    auto now = platform.loop.now();
    if (secondsBetween(state_.window.since, now) < 30) return;
    appWindow.run(Scripts::screen(static_cast<long long>(std::trunc(state_.window.ms)),
                                  Scripts::compactOrEmptyList(setList(state_.window.seen)),
                                  state_.window.found.size(), state_.window.shown.size(),
                                  state_.window.shownNew.size(),
                                  Scripts::compactOrEmptyList(setList(state_.window.words))));
    state_.window = ExposureWindow{};
    state_.window.since = now;
}

void AppDelegate::countTesked(const std::vector<Found>& shown) {
    std::vector<std::string> words;
    for (auto& word : shown)
        if (word.entry.en.rfind("sentence:", 0) != 0) words.push_back(word.entry.en);
    addTesked(words, platform.loop.today().text());
}

void AppDelegate::addTesked(const std::vector<std::string>& words, const std::string& day) {
    auto today = platform.loop.today().text();
    if (today != state_.teskedDay) {
        prefs.removeTesked(state_.teskedDay);
        state_.teskedDay = today;
        state_.teskedToday.clear();
        updateIcons();
    }
    if (day != today) return;
    auto before = state_.teskedToday.size();
    state_.teskedToday.insert(words.begin(), words.end());
    if (state_.teskedToday.size() == before) return;
    prefs.setTesked(today, state_.teskedToday);
    updateIcons();
}

} // namespace tesk::app
