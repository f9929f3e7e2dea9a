/*
 * Finds glossary words in pictures of a window, for applications whose accessibility reads stay
 * thin. Thin reads are counted until an application qualifies; from then on each request returns
 * the cached words at once and may start a read. Capture and recognition run in the background,
 * while matching and storing happen in a callback posted to the loop. User input or a changed
 * window frame empties the cache and makes a read already under way worthless, so its result is
 * dropped.
 */
#include "screen/ScreenWords.h"

#include "screen/WordContext.h"

#include <cmath>
#include <limits>

namespace tesk {

using platform::Rect;

ScreenWords::ScreenWords(platform::Loop& loop, platform::Capture& capture,
                         platform::Recognition& recognition, platform::Displays& displays,
                         platform::InputMonitor& input)
    : loop_(loop), capture_(capture), recognition_(recognition), displays_(displays), input_(input),
      life_(std::make_shared<ScreenWords*>(this)) {
    using platform::InputKind;
    // The handler holds this object weakly, so an event delivered late does nothing. Words are
    // cleared at once because typing, scrolling or dragging may have moved the text from under
    // their rectangles.
    std::weak_ptr<ScreenWords*> weak = life_;
    monitor = input_.addGlobal(InputKind::leftMouseDown | InputKind::rightMouseDown |
                                   InputKind::leftMouseDragged | InputKind::keyDown |
                                   InputKind::scrollWheel,
                               [weak](platform::InputKind) {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   ScreenWords& me = **self;
                                   me.found.clear();
                                   me.dirty = true;
                                   me.movedAt = me.loop_.mediaTime();
                               });
}

ScreenWords::~ScreenWords() {
    if (monitor) input_.remove(*monitor);
}

// A read with more than thinTexts texts restarts the count, so only thin reads in a row add up:
// the eighth one admits the application. Once in apps it stays there, even after a richer read.
void ScreenWords::note(const std::string& app, int texts) {
    int& count = thin[app];
    if (texts > thinTexts) {
        thin.erase(app);
        return;
    }
    ++count;
    if (count > thinReadsBefore && apps.insert(app).second) dirty = true;
}

// Fractions are cut off, so a frame at 10.7, 20.2 sized 800.9 by 600 gives "app@10,20,800,600",
// and a shift within the same whole units keeps the cached words.
std::optional<std::string> ScreenWords::windowKey(const std::string& app, Rect window) {
    if (!window.isUsable()) return std::nullopt;
    auto i = [](double v) { return std::to_string(std::int64_t(std::trunc(v))); };
    return app + "@" + i(window.x) + "," + i(window.y) + "," + i(window.width) + "," +
           i(window.height);
}

std::vector<Found> ScreenWords::words(const std::string& app, std::int32_t pid, Rect window,
                                      Glossary& glossary) {
    if (!apps.count(app)) return {};
    auto key = windowKey(app, window);
    if (!key) return {};
    if (*key != foundFor) {
        found.clear();
        foundFor = *key;
        dirty = true;
    }
    double now = loop_.mediaTime();
    // A dirty cache is read again after 0.8 seconds, a clean one after 5. With the last read at
    // 10.0 and input at 10.5, the next read may start just after 10.9, once the 0.4 quiet seconds
    // have passed too.
    bool due = (now - lastReadAt > dirtyInterval && dirty) || now - lastReadAt > refreshInterval;
    if (!busy && now - movedAt > quietAfterInput && due && capture_.supported() &&
        capture_.preflight()) {
        busy = true;
        // Cleared before the read starts, so that input arriving meanwhile can set it again
        // without being overwritten.
        dirty = false;
        lastReadAt = loop_.mediaTime();
        double readMovedAt = movedAt;
        double scale = fallbackScale;
        // The first display at least as wide as the window gives the pixel scale; fallbackScale
        // remains when none is.
        for (const auto& display : displays_.list()) {
            if (display.screenFrame.width >= window.width) {
                scale = display.backingScale;
                break;
            }
        }
        read(pid, window, *key, glossary, scale, readMovedAt);
    }
    return found;
}

void ScreenWords::read(std::int32_t pid, Rect window, std::string key, Glossary& glossary,
                       double scale, double readMovedAt) {
    // The raw pointers, the glossary's included, must stay valid until the posted callback has
    // run; only this object may go away earlier.
    std::weak_ptr<ScreenWords*> weak = life_;
    platform::Loop* loop = &loop_;
    platform::Capture* capture = &capture_;
    platform::Recognition* recognition = &recognition_;
    Glossary* g = &glossary;
    loop_.background([=, key = std::move(key)] {
        auto result = lines(*capture, *recognition, pid, window, scale);
        loop->post([=, result = std::move(result)] {
            auto self = weak.lock();
            if (!self) return;
            ScreenWords& me = **self;
            me.busy = false;
            // Input since the start, or a request for another window, means the picture shows an
            // outdated state. Setting dirty allows a new read after the short interval instead of
            // the long one.
            if (me.movedAt != readMovedAt || me.foundFor != key) {
                me.dirty = true;
                return;
            }
            // An absent result is a failure and keeps the present words. An empty list is a
            // success and replaces them with none.
            if (!result) {
                me.dirty = true;
                return;
            }
            me.found = words(*result, window, *g);
            if (me.onRead) me.onRead();
        });
    });
}

std::optional<std::vector<platform::RecognisedText>>
ScreenWords::lines(platform::Capture& capture, platform::Recognition& recognition, std::int32_t pid,
                   Rect window, double scale) {
    auto content = capture.shareableContent(false, true);
    if (!content) return std::nullopt;
    const platform::CaptureWindow* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& w : content->windows) {
        if (w.pid != pid || !w.onScreen) continue;
        // The window is matched by process and by the summed differences in position and size.
        // Being off by 10 in x, 10 in y and 15 in width gives 35, which passes; 40 or more does
        // not.
        double d =
            std::fabs(w.frame.minX() - window.minX()) + std::fabs(w.frame.minY() - window.minY()) +
            std::fabs(w.frame.width - window.width) + std::fabs(w.frame.height - window.height);
        if (!best || d < bestDistance) {
            best = &w;
            bestDistance = d;
        }
    }
    if (!best || !(bestDistance < maxFrameDistance)) return std::nullopt;

    double width = scale * best->frame.width, height = scale * best->frame.height;
    // A picture size must be a positive integer that fits; frames of working
    // windows always give one.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 || width > 1e6 ||
        height > 1e6)
        return std::nullopt;
    auto picture = capture.captureWindow(best->id, int(width), int(height));
    if (!picture) return std::nullopt;

    auto observations = recognition.recognise(*picture, platform::RecognitionRequest{});
    if (!observations) return std::nullopt;
    std::vector<platform::RecognisedText> out;
    for (auto& observation : *observations) {
        if (observation.candidates.empty()) continue;
        auto& candidate = observation.candidates.front();
        // Only the first candidate counts: if its confidence is 0.3 or less, the whole observation
        // is dropped.
        if (candidate.confidence > minConfidence) out.push_back(std::move(candidate));
    }
    return out;
}

namespace {

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Whether a UTF-16 range names whole characters of the text: inside it, and
// not cutting a surrogate pair.
bool wholeRange(std::u16string_view text, TextRange range) {
    long long size = static_cast<long long>(text.size());
    // The end is computed in long long so that adding the two cannot overflow. In a text of one
    // letter and a surrogate pair, location 0 with length 2 is refused because it ends between the
    // halves.
    if (range.location < 0 || range.length < 0 ||
        static_cast<long long>(range.location) + range.length > size)
        return false;
    auto cuts = [&](long long at) {
        return at > 0 && at < size && isHighSurrogate(text[std::size_t(at - 1)]) &&
               isLowSurrogate(text[std::size_t(at)]);
    };
    return !cuts(range.location) && !cuts(static_cast<long long>(range.location) + range.length);
}

} // namespace

std::vector<Found> ScreenWords::words(const std::vector<platform::RecognisedText>& texts,
                                      Rect window, Glossary& glossary) {
    bool mayAsk = glossary.mayAsk;
    // Switched off while recognised text is matched and put back at the end, so a return added in
    // between must restore it as well.
    glossary.mayAsk = false;
    std::vector<Found> out;
    for (const auto& recognised : texts) {
        const std::u16string& string = recognised.string;
        auto matches = glossary.find(string);
        if (matches.empty()) continue;
        auto unread = glossary.unreadable(string, matches);
        for (const auto& match : matches) {
            if (!match.entry || !wholeRange(string, match.range)) continue;
            auto box = recognised.boundingBox(match.range.location, match.range.length);
            if (!box) continue;
            // The box is in fractions of the picture with y counted from the bottom, so its upper
            // edge is flipped. With a window at y 100 and 800 high, a box whose maxY is 0.75
            // starts at 100 + 0.25 × 800 = 300.
            Rect rect{window.minX() + box->minX() * window.width,
                      window.minY() + (1 - box->maxY()) * window.height, box->width * window.width,
                      box->height * window.height};
            if (!rect.isUsable()) continue;
            if (!(rect.width > 1 && rect.height > 4 && rect.height < 120)) continue;
            Found f;
            f.rect = rect;
            f.entry = *match.entry;
            f.key = Found::keyFor(f.entry.en, rect);
            // The size is estimated from the box alone: a height of 20 gives 16.
            f.style = TextStyle{0.8 * rect.height, false, std::nullopt};
            f.gaps = gapsAround(string, match.range);
            f.readable = unread.count(match.range.location) == 0;
            out.push_back(std::move(f));
        }
    }
    glossary.mayAsk = mayAsk;
    return out;
}

} // namespace tesk
