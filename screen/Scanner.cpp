#include "screen/Scanner.h"

#include "screen/WordContext.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tesk {

namespace {

using platform::Rect;

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// What the walk does with an element, by its role.
enum class Kind {
    secure,   // never read, nor its children
    window,   // the window itself: never clipped away
    editable, // a field the user types into: its children only
    textArea, // text unless editable
    text,     // a role whose value or title is read
    other,    // its children only
};

Kind kindOf(std::string_view role) {
    using namespace platform::Role;
    if (role == secureTextField) return Kind::secure;
    if (role == window) return Kind::window;
    if (role == textField || role == comboBox || role == searchField) return Kind::editable;
    if (role == textArea) return Kind::textArea;
    if (role == staticText || role == heading || role == link || role == cell || role == button ||
        role == menuItem)
        return Kind::text;
    return Kind::other;
}

// Whether the font's name and display name, joined with nothing between,
// contain "Bold", "Semibold", "Heavy" or "Black" (case matters). A word
// may span the join, so the few characters around it are tried too.
bool heavy(std::string_view name, std::string_view visibleName) {
    static constexpr std::string_view words[] = {"Bold", "Semibold", "Heavy", "Black"};
    auto has = [](std::string_view s) {
        for (auto w : words)
            if (s.find(w) != std::string_view::npos) return true;
        return false;
    };
    if (has(name) || has(visibleName)) return true;
    // The longest word has 8 letters: 7 on either side is enough.
    std::string join(name.substr(name.size() > 7 ? name.size() - 7 : 0));
    join.append(visibleName.substr(0, 7));
    return has(join);
}

std::string_view orEmpty(const std::optional<std::string>& s) {
    return s ? std::string_view(*s) : std::string_view();
}

// `heavy` for the last font asked about. The words of a window mostly share
// a few fonts, and the style is read for every word, so `heavy` itself runs
// about once a font.
class Weights {
public:
    bool of(std::string_view name, std::string_view visibleName) {
        if (!known_ || name != name_ || visibleName != visibleName_) {
            name_.assign(name);
            visibleName_.assign(visibleName);
            heavy_ = heavy(name, visibleName);
            known_ = true;
        }
        return heavy_;
    }

private:
    std::string name_, visibleName_;
    bool heavy_ = false;
    bool known_ = false;
};

// The screen units of a point that the desktop tells; 1 when its answer is
// not a plausible number.
double usableScale(double unitsPerPoint) {
    return std::isfinite(unitsPerPoint) && unitsPerPoint >= 0.25 && unitsPerPoint <= 16
               ? unitsPerPoint
               : 1;
}

TextStyle readStyle(platform::Element& element, TextRange range, Weights& weights,
                    double unitsPerPoint) {
    TextStyle out;
    auto run = element.attributedStringForRange(range.location, range.length);
    if (!run || run->string.empty()) return out;
    if (run->font) {
        if (run->font->size) out.size = *run->font->size * unitsPerPoint;
        out.bold = weights.of(orEmpty(run->font->name), orEmpty(run->font->visibleName));
    }
    out.color = run->foreground;
    return out;
}

} // namespace

Scanner::Scanner(platform::Accessibility& accessibility)
    : Scanner(accessibility, std::int32_t(::getpid())) {}

Scanner::Scanner(platform::Accessibility& accessibility, std::int32_t pid)
    : ownPid(pid), accessibility_(accessibility) {}

bool Scanner::isNeverApp(std::string_view identifier) {
    if (std::find(neverApps.begin(), neverApps.end(), identifier) != neverApps.end()) return true;
    std::string lower = lowerAscii(identifier);
    return std::find(neverAppsLinux.begin(), neverAppsLinux.end(), lower) != neverAppsLinux.end();
}

bool Scanner::isPrivate(std::string_view identifier) {
    std::string lower = lowerAscii(identifier);
    return std::any_of(privateWords.begin(), privateWords.end(), [&](std::string_view word) {
        return lower.find(word) != std::string::npos;
    });
}

std::optional<Rect> Scanner::frame(platform::Element& element) {
    auto f = element.frame();
    if (!f || !f->isUsable()) return std::nullopt;
    return f;
}

std::optional<Rect> Scanner::bounds(platform::Element& element, TextRange range) {
    auto r = element.boundsForRange(range.location, range.length);
    if (!r || r->isEmpty() || !r->isUsable()) return std::nullopt;
    return r;
}

TextStyle Scanner::style(platform::Element& element, TextRange range, double unitsPerPoint) {
    Weights weights;
    return readStyle(element, range, weights, usableScale(unitsPerPoint));
}

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point started) {
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

} // namespace

Scanner::Pass Scanner::start() const {
    Pass pass;
    pass.ownPid = ownPid;
    pass.off = off;
    pass.leaveTo = leaveTo;
    pass.collectTexts = collectTexts;
    // Room for as many words as the last scan found, so that the records
    // are rarely moved while the list grows.
    pass.expectedWords = std::size_t(std::max(64, stats.words));
    return pass;
}

void Scanner::read(platform::Accessibility& accessibility, Pass& pass) {
    auto started = Clock::now();
    struct AddTime {
        Pass& pass;
        Clock::time_point started;
        ~AddTime() { pass.ms += millisecondsSince(started); }
    } addTime{pass, started};

    auto app = accessibility.frontmostApplication();
    if (!app || app->pid == pass.ownPid) return;
    const std::string& identifier = app->identifier;
    if (isNeverApp(identifier) || pass.off.count(identifier) || pass.leaveTo.count(identifier))
        return;

    pass.mayAsk = !isPrivate(identifier);

    auto application = accessibility.application(app->pid);
    if (!application) return;
    application->setMessagingTimeout(messagingTimeout);

    auto window = application->focusedWindow();
    if (!window) return;

    auto clip = frame(*window);
    if (clip) pass.front = Front{identifier, app->pid, *clip};

    pass.walked = true;
    std::vector<platform::ElementRef> stack{window};
    // Applications report text sizes in points; the overlay draws in screen
    // units.
    pass.unitsPerPoint = usableScale(accessibility.screenUnitsPerPoint());
    const bool mayCollect = pass.collectTexts && *pass.mayAsk;
    int nodes = 0;

    while (!stack.empty()) {
        auto element = std::move(stack.back());
        stack.pop_back();
        if (nodes >= maxNodes) break;
        ++nodes;
        if (!element) continue;

        auto role = element->role();
        Kind kind = role ? kindOf(*role) : Kind::other;
        if (kind == Kind::secure) continue;

        if (clip && kind != Kind::window) {
            auto f = frame(*element);
            if (f && !f->intersects(*clip)) continue;
        }

        if (auto children = element->children()) {
            if (auto visible = element->visibleChildren()) children = std::move(visible);
            for (auto it = children->rbegin(); it != children->rend(); ++it)
                stack.push_back(std::move(*it));
        }

        if (kind == Kind::textArea && element->editable() == true) continue;
        if (kind != Kind::text && kind != Kind::textArea) continue;

        std::u16string text;
        if (auto v = element->value()) {
            text = std::move(*v);
        } else if (auto t = element->title()) {
            text = std::move(*t);
        }
        // Cheap bounds first: a text of n code units has at most n characters.
        if (text.empty()) continue;
        if (text.size() > 5000 && screentext::characterCount(text) > 5000) continue;
        ++pass.texts;

        bool sentence = false;
        if (mayCollect && text.size() >= 8 && text.find(u'\n') == std::u16string::npos) {
            std::size_t characters = screentext::characterCount(text);
            sentence = characters >= 8 && characters <= 140;
        }
        pass.items.push_back({std::move(element), std::move(text), sentence, {}, std::nullopt});
    }
    pass.nodes = nodes;
}

void Scanner::match(Pass& pass, Glossary& glossary) {
    auto started = Clock::now();
    if (pass.mayAsk) glossary.mayAsk = *pass.mayAsk;
    for (auto& item : pass.items) {
        auto matches = glossary.find(item.text);
        if (matches.empty()) continue;
        auto unread = glossary.unreadable(item.text, matches);
        for (const auto& m : matches)
            if (m.entry)
                item.words.push_back({m.range, *m.entry,
                                      unread.empty() || unread.count(m.range.location) == 0,
                                      std::nullopt, TextStyle{}});
    }
    pass.ms += millisecondsSince(started);
}

void Scanner::locate(Pass& pass) {
    auto started = Clock::now();
    Weights weights;
    std::size_t sentences = 0;
    std::vector<platform::TextSpan> spans; // the ranges of one element's text
    for (auto& item : pass.items) {
        auto element = std::move(item.element);
        // Only as many sentences as the list keeps are placed.
        bool sentence = item.sentence && sentences < maxTexts;
        if (!sentence && item.words.empty()) continue;
        // Every range read below, announced at once so that a back-end can
        // fetch their bounds and styles together.
        spans.clear();
        int length = int(item.text.size());
        if (sentence) spans.push_back({0, length});
        for (const auto& word : item.words)
            spans.push_back({word.range.location, word.range.length});
        element->willReadRanges(spans);

        if (sentence) {
            auto whole = bounds(*element, {0, length});
            if (whole && whole->height > 4 && whole->height < 60) {
                item.whole = Text{item.text, *whole,
                                  readStyle(*element, {0, 1}, weights, pass.unitsPerPoint)};
                ++sentences;
            }
        }
        for (auto& word : item.words) {
            auto rect = bounds(*element, word.range);
            if (!rect) continue;
            double h = rect->height;
            if (!(rect->width > 1 && h > 4 && h < 120 &&
                  rect->width < h * word.range.length * 0.75 * 1.8 + 12))
                continue;
            word.rect = rect;
            word.style = readStyle(*element, word.range, weights, pass.unitsPerPoint);
        }
    }
    pass.ms += millisecondsSince(started);
}

std::vector<Found> Scanner::finish(Pass pass) {
    auto started = Clock::now();
    front = pass.front;
    if (!pass.walked) return {};
    texts.clear();
    std::vector<Found> found;
    found.reserve(pass.expectedWords);
    const bool mayAsk = pass.mayAsk.value_or(false);
    int missed = 0;
    for (auto& item : pass.items) {
        if (item.whole) texts.push_back(std::move(*item.whole));
        if (item.words.empty()) continue;
        const std::u16string& text = item.text;
        // Each record's sentence (as sentenceAround gives it) is built once per
        // sentence and moved into its first record; the later records of that
        // sentence copy it from there.
        screentext::SentenceSpans sentences(text);
        TextRange lastSpan{-1, 0};
        std::size_t sentenceHolder = 0;
        for (auto& word : item.words) {
            if (!word.rect) {
                ++missed;
                continue;
            }
            std::optional<std::u16string> context;
            bool newSentence = false;
            if (mayAsk) {
                TextRange span = sentences(word.range);
                newSentence = span != lastSpan;
                if (newSentence) {
                    lastSpan = span;
                    context = screentext::collapsedSentence(text, span);
                } else {
                    context = found[sentenceHolder].context;
                }
            }
            auto key = Found::keyFor(word.entry.en, *word.rect);
            found.push_back(Found{*word.rect, std::move(word.entry), std::move(key), word.style,
                                  false, std::nullopt, std::move(context),
                                  gapsAround(text, word.range), word.readable});
            if (newSentence) sentenceHolder = found.size() - 1;
        }
    }
    stats = {pass.nodes, int(found.size()), missed, pass.ms + millisecondsSince(started),
             pass.texts};
    return found;
}

std::vector<Found> Scanner::scan(Glossary& glossary) {
    Pass pass = start();
    read(accessibility_, pass);
    match(pass, glossary);
    locate(pass);
    return finish(std::move(pass));
}

bool Scanner::scanInBackground(platform::Loop& loop, std::function<Glossary*()> glossary,
                               std::function<void(std::vector<Found>)> done) {
    if (scanning_) return false;
    scanning_ = true;
    auto pass = std::make_shared<Pass>(start());
    std::weak_ptr<int> alive = alive_;
    platform::Accessibility& accessibility = accessibility_;
    // Each step hands the pass to the next; the accessibility steps run in
    // the background, the others on the loop's thread.
    auto located = std::make_shared<std::function<void()>>();
    *located = [this, alive, pass, done]() {
        if (alive.expired()) return;
        scanning_ = false;
        done(finish(std::move(*pass)));
    };
    auto matched = [this, &loop, alive, pass, glossary = std::move(glossary), located,
                    done]() mutable {
        if (alive.expired()) return;
        Glossary* g = glossary();
        if (!g) {
            scanning_ = false;
            done({});
            return;
        }
        match(*pass, *g);
        loop.background([&loop, pass, located]() {
            locate(*pass);
            loop.post(std::move(*located));
        });
    };
    loop.background([&loop, &accessibility, pass, matched = std::move(matched)]() mutable {
        read(accessibility, *pass);
        loop.post(std::move(matched));
    });
    return true;
}

} // namespace tesk
