/*
 * Holds the list of shown words and copies it into the view of each display's window. A new list
 * takes over the fade start times of words it recognises from the old one; while a fade is
 * unfinished, a timer redraws, and it stops itself afterwards. A display change replaces the
 * windows but keeps the words. Callbacks handed to the platform hold weak references, so they do
 * nothing to an overlay that is gone.
 */
#include "overlay/Overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tesk {

namespace {

// A new word's wait before its fade-in: one step per 90 points from the top
// of the primary display, at most 12 steps. Words above the primary display
// get a negative wait and start partly faded in. A top edge that is not a
// usable number gets none.
double staggerDelay(double top) {
    // A top of 450 gives 5 steps, a wait of 0.1 s; 1800 gives 20, capped to 12, so 0.24 s; -180
    // gives -0.04 s.
    const double steps = top / Overlay::staggerPoints;
    // The bound keeps the cast below within 64 bits; converting a larger double would be
    // undefined.
    if (!std::isfinite(steps) || std::fabs(steps) >= 9.2e18) return 0;
    const auto q = static_cast<std::int64_t>(std::trunc(steps));
    return double(std::min<std::int64_t>(q, Overlay::staggerCap)) * Overlay::staggerStep;
}

} // namespace

std::shared_ptr<Overlay> Overlay::create(Platform platform) {
    std::shared_ptr<Overlay> overlay(new Overlay(platform));
    // Needs the shared pointer to exist already: in the constructor weak_from_this() would be
    // empty and every callback would do nothing.
    overlay->start();
    return overlay;
}

Overlay::Overlay(Platform platform) : platform_(platform) {}

Overlay::~Overlay() {
    if (timer_) platform_.loop.cancel(*timer_);
    for (auto monitor : monitors_)
        platform_.pointer.removeMonitor(monitor);
}

void Overlay::start() {
    rebuild();
    std::weak_ptr<Overlay> weak = weak_from_this();
    platform_.displays.onChange([weak] {
        if (auto self = weak.lock()) self->rebuild();
    });
    auto track = [weak](platform::MouseEvent) {
        if (auto self = weak.lock()) self->trackMouse();
    };
    monitors_.push_back(platform_.pointer.addGlobalMonitor(
        platform::MouseEvent::moved | platform::MouseEvent::leftDragged, track));
    monitors_.push_back(platform_.pointer.addLocalMonitor(
        platform::mouseEvents(platform::MouseEvent::moved), track));
}

std::optional<Overlay::Shown> Overlay::shown(const std::string& key) const {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return std::nullopt;
    return shown_[it->second];
}

void Overlay::show(const std::vector<Found>& found, const Lang& lang, bool roman, bool toneColours,
                   Background background) {
    for (auto& window : windows_) {
        auto& view = window->view();
        view.showRoman = roman;
        view.toneColours = toneColours;
        view.background = background;
    }

    const double now = platform_.loop.mediaTime();

    // The shown words by English word, for the search for a nearby
    // occurrence of the same entry.
    std::unordered_map<std::string, std::vector<std::size_t>> byEnglish;
    // These indexes point into the old list, so they hold only until shown_ is replaced below.
    for (std::size_t i = 0; i < shown_.size(); ++i)
        byEnglish[shown_[i].found.entry.en].push_back(i);
    auto nearby = [&](const Found& f) -> std::optional<double> {
        auto it = byEnglish.find(f.entry.en);
        if (it == byEnglish.end()) return std::nullopt;
        for (auto i : it->second) {
            const Found& old = shown_[i].found;
            // Both limits are strict: a word moved by exactly 4 points sideways counts as new.
            // With several matches, the first in shown order gives its time.
            if (old.entry == f.entry &&
                std::fabs(old.rect.minX() - f.rect.minX()) < nearHorizontally &&
                std::fabs(old.rect.minY() - f.rect.minY()) < nearVertically)
                return shown_[i].since;
        }
        return std::nullopt;
    };

    std::vector<Shown> next;
    std::unordered_map<std::string, std::size_t> nextKeys;
    next.reserve(found.size());
    for (const Found& f : found) {
        double since;
        // The same key keeps its start time however far the word has moved; position matters only
        // for an unknown key.
        if (auto it = byKey_.find(f.key); it != byKey_.end()) {
            since = shown_[it->second].since;
        } else if (auto kept = nearby(f)) {
            since = *kept; // the same word, moved a little: no new fade
        } else {
            // This may lie in the future; the view leaves the word undrawn until then.
            since = now + staggerDelay(f.rect.minY());
        }
        // Of two records with one key, the later wins.
        if (auto it = nextKeys.find(f.key); it != nextKeys.end()) {
            // Takes over the earlier record's slot, so the order and the indexes in nextKeys stay
            // valid.
            next[it->second] = Shown{f, since};
        } else {
            nextKeys.emplace(f.key, next.size());
            next.push_back(Shown{f, since});
        }
    }
    // The two are replaced together because byKey_ holds positions in shown_.
    shown_ = std::move(next);
    byKey_ = std::move(nextKeys);

    for (auto& window : windows_)
        window->view().lang = lang;
    redraw();
    if (fading(now)) animate();
}

void Overlay::clear() {
    shown_.clear();
    byKey_.clear();
    // A running timer needs no cancelling here: its next tick finds nothing fading and ends it.
    redraw();
    for (auto& window : windows_)
        window->setIgnoresMouseEvents(true);
}

bool Overlay::fading(double now) const {
    // A word still waiting for its start gives a negative difference and counts as fading, which
    // keeps the timer alive through the stagger.
    return std::any_of(shown_.begin(), shown_.end(),
                       [now](const Shown& s) { return now - s.since < fadeIn; });
}

void Overlay::redraw() {
    for (auto& window : windows_) {
        auto& view = window->view();
        // Every view gets the whole list and skips the words outside its own bounds.
        view.words = shown_;
        view.setNeedsDisplay();
    }
}

void Overlay::animate() {
    // One timer serves all fades: each tick reads the current list, so words added meanwhile are
    // included.
    if (timer_) return;
    std::weak_ptr<Overlay> weak = weak_from_this();
    platform::Loop* loop = &platform_.loop;
    // The id is known only once every() has returned, so the callback shares a slot that is filled
    // in then. It also holds the loop directly, to cancel the timer when the overlay is gone.
    auto id = std::make_shared<platform::TimerId>(0);
    *id = loop->every(animationInterval, 0, [weak, loop, id] {
        auto self = weak.lock();
        if (!self) {
            loop->cancel(*id);
            return;
        }
        // Also done on the tick that stops the timer, so the last frame shows every word at full
        // opacity.
        self->redraw();
        if (!self->fading(loop->mediaTime())) {
            loop->cancel(*id);
            // Without this, animate() would take the timer as running and later words would not
            // fade.
            self->timer_.reset();
        }
    });
    timer_ = *id;
}

void Overlay::rebuild() {
    for (auto& window : windows_)
        window->orderOut();

    std::vector<std::unique_ptr<OverlayWindow>> fresh;
    const OverlayView::Context context{platform_.loop, platform_.displays, platform_.fonts};
    for (const auto& display : platform_.displays.list())
        fresh.push_back(std::make_unique<OverlayWindow>(display, context, platform_.windows));
    windows_ = std::move(fresh);

    std::weak_ptr<Overlay> weak = weak_from_this();
    for (auto& window : windows_) {
        window->view().onClick = [weak](const Entry& entry) {
            auto self = weak.lock();
            // The handler is looked up at the click, so it can be set or changed after the windows
            // are made.
            if (self && self->onClick) self->onClick(entry);
        };
    }

    for (auto& window : windows_)
        window->orderFrontRegardless();
    // Fresh views start without words; this hands them the current list.
    redraw();
}

void Overlay::trackMouse() {
    const platform::Point p = platform_.pointer.location();
    if (windows_.empty()) return;

    bool overWord = false;
    for (auto& window : windows_) {
        const platform::Rect frame = window->frame();
        bool onWord = false;
        if (frame.contains(p)) {
            const auto& view = window->view();
            const platform::Rect viewFrame = view.frame();
            // Screen → window → the view's flipped coordinates.
            const platform::Point inWindow{p.x - frame.minX(), p.y - frame.minY()};
            // The flip turns a height above the bottom into a depth below the top: in a view 900
            // high at the window's origin, 100 becomes 800.
            const platform::Point inView{inWindow.x - viewFrame.minX(),
                                         viewFrame.height - (inWindow.y - viewFrame.minY())};
            onWord = view.word(inView).has_value();
        }
        // Equal values mean the window is in the wrong state, ignoring the mouse on a word or
        // taking it elsewhere; otherwise the setter is not called.
        if (window->ignoresMouseEvents() == onWord) window->setIgnoresMouseEvents(!onWord);
        overWord = overWord || onWord;
    }
    if (overWord) platform_.pointer.setPointingHandCursor();
}

} // namespace tesk
