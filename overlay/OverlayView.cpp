#include "overlay/OverlayView.h"

#include "language/Romanisation.h"

#include <algorithm>
#include <cmath>

namespace tesk {

using platform::Colour;
using platform::DisplayList;
using platform::Font;
using platform::FontWeight;
using platform::Size;

namespace {

constexpr Colour hex(unsigned rgb) {
    return Colour{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                  1.0};
}

// Relative luminance of an sRGB colour: 0 for black, 1 for white.
double luminance(const Colour& c) {
    auto linear = [](double v) {
        v = std::clamp(v, 0.0, 1.0);
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

// One syllable's measured strings.
struct Column {
    Size character;
    Size roman;
    double width = 0;
};

} // namespace

const std::array<Colour, 7> OverlayView::toneLight = {hex(0x5C5850), hex(0xC8402B), hex(0xB5700F),
                                                      hex(0x1F8A5B), hex(0x3048C4), hex(0x7A4CC2),
                                                      hex(0x4A4C6E)};
const std::array<Colour, 7> OverlayView::toneDark = {hex(0xC9CBE6), hex(0xF07A63), hex(0xF2B04C),
                                                     hex(0x5CC795), hex(0x8EA2FF), hex(0xC29BF5),
                                                     hex(0xB9BCD9)};
const Colour OverlayView::barLight = Colour::fromBytes(200, 64, 43);
const Colour OverlayView::barDark = Colour::fromBytes(242, 176, 76);

std::string_view OverlayView::fontName(const Lang& lang, bool bold) {
    const auto& code = lang.rawValue();
    if (code == "ja") return bold ? "HiraginoSans-W6" : "HiraginoSans-W3";
    if (code == "ko") return bold ? "AppleSDGothicNeo-Bold" : "AppleSDGothicNeo-Regular";
    if (code == "zh") return bold ? "PingFangSC-Semibold" : "PingFangSC-Regular";
    if (code == "yue") return bold ? "PingFangHK-Semibold" : "PingFangHK-Regular";
    return bold ? "HelveticaNeue-Medium" : "HelveticaNeue";
}

OverlayView::OverlayView(Rect frame, Context context, platform::OverlayWindows::Window* window)
    : frame_(frame), context_(context), window_(window) {}

OverlayView::~OverlayView() = default;

void OverlayView::setNeedsDisplay() {
    if (needsDisplay_) return;
    needsDisplay_ = true;
    std::weak_ptr<char> alive = alive_;
    context_.loop.post([alive, this] {
        if (alive.lock()) displayIfNeeded();
    });
}

void OverlayView::displayIfNeeded() {
    if (!needsDisplay_) return;
    needsDisplay_ = false;
    displayed_ = draw();
    if (window_) window_->show(displayed_);
}

double OverlayView::contrast(const Colour& a, const Colour& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The application's text colour belongs to the application's background. A
// plate in another look (a dark desktop over an application that stays
// light, which many GTK 3 applications do) would hide dark text on a dark
// plate, so a colour that hardly stands out from its plate gives way.
Colour OverlayView::textColour(const std::optional<Colour>& own, const Colour& label,
                               const Colour& plate) {
    if (own && contrast(*own, plate) >= leastTextContrast) return *own;
    if (contrast(label, plate) >= leastTextContrast) return label;
    const Colour black{0, 0, 0, 1}, white{1, 1, 1, 1};
    return contrast(black, plate) >= contrast(white, plate) ? black : white;
}

DisplayList OverlayView::draw() {
    DisplayList list;
    const auto& fonts = context_.fonts;

    // Appearance, and the colours that follow from it.
    platform::Appearance look = window_ ? window_->appearance() : platform::Appearance{};
    const auto& tones = look.dark ? toneDark : toneLight;
    const Colour bar = look.dark ? barDark : barLight;
    const Colour plateDefault = look.windowBackground.value_or(Colour{1, 1, 1, 1});

    // Screen coordinates have their origin at the top-left of the primary
    // display; the flip needs its height.
    auto screens = context_.displays.list();
    const double primaryHeight =
        screens.empty() ? screenFrame.height : screens.front().frame.height;
    const double dx = -screenFrame.minX();
    const double dy = -(primaryHeight - screenFrame.maxY());

    const double now = context_.loop.mediaTime();
    const Rect viewBounds = bounds();
    hits_.clear();
    hits_.reserve(words.size());
    // A plate, perhaps a bar, and a few syllables with their romanisation.
    list.items.reserve(words.size() * 8);

    std::vector<Column> columns;
    for (const auto& shown : words) {
        const Found& found = shown.found;
        // The opacity: a word whose fade has not started is not drawn.
        const double a = std::clamp((now - shown.since) / fadeIn, 0.0, 1.0);
        if (!(a > 0)) continue;

        // Into this view's coordinates; words of other displays are left
        // to their own views. A rectangle that is not a usable number cannot
        // be placed at all.
        if (!found.rect.isUsable()) continue;
        const Rect r{found.rect.x + dx, found.rect.y + dy, found.rect.width, found.rect.height};
        if (!r.intersects(viewBounds)) continue;

        // The syllables to draw.
        const std::vector<Syllable>* syllables = nullptr;
        if (found.syllables) {
            syllables = &*found.syllables;
        } else {
            const auto& derived = syllablesOf(found.entry);
            if (!derived) continue;
            syllables = &*derived;
        }

        // Sizes, fonts and colour. A size that is not a positive number
        // counts as unknown.
        const auto& size = found.style.size;
        const double t =
            size && std::isfinite(*size) && *size > 0 ? *size : unknownSizeFactor * r.height;
        const bool bold = found.style.bold;
        const std::string_view name = fontName(lang, bold);
        Font characterFont =
            fonts.exists(name)
                ? Font{std::string(name), showRoman ? romanCharacterFactor * t : t}
                : fonts.systemFont(t, bold ? FontWeight::semibold : FontWeight::regular);
        const Font romanFont =
            fonts.systemFont(std::max(romanSizeFactor * t, romanMinimumSize), FontWeight::regular);

        // Measure the characters and their romanisation.
        columns.assign(syllables->size(), Column{});
        double sum = 0;
        auto measureCharacters = [&] {
            sum = 0;
            for (std::size_t i = 0; i < syllables->size(); ++i) {
                auto& c = columns[i];
                c.character = fonts.measure((*syllables)[i].character, characterFont);
                c.width =
                    showRoman ? std::max(c.character.width, c.roman.width) : c.character.width;
                sum += c.width;
            }
        };
        if (showRoman)
            for (std::size_t i = 0; i < syllables->size(); ++i)
                columns[i].roman = fonts.measure((*syllables)[i].roman, romanFont);
        measureCharacters();

        // Room that a wider word may borrow from the white space around it.
        double before = 0, after = 0;
        if (found.gaps) {
            const double space = fonts.measure(" ", fonts.systemFont(t, FontWeight::regular)).width;
            before = found.gaps->before ? roomBefore * space : 0;
            after = found.gaps->after ? roomAfter * space : 0;
        }

        // Fit: shrink a word that is too wide, within limits.
        double fit = r.width + 2 * plateMargin + before + after;
        if (sum >= 1) fit /= sum;
        if (fit < 1) {
            const double least = found.gaps ? smallestWordShrink : smallestTextShrink;
            characterFont.size *= std::max(fit, least);
            measureCharacters();
        }

        // The plate: centred on the English word when wider, moved left by
        // no more than the room before it, the rest spilling to the right.
        const double content = sum + 2 * plateMargin;
        const double english = r.width + 2 * plateMargin;
        const double plateWidth = std::max(content, english);
        const double overflow = content - english;
        const double shift =
            overflow <= 0 ? 0 : std::min(std::max(overflow / 2, overflow - after), before);
        const Rect plate{r.minX() - plateMargin - shift, r.minY(), plateWidth, r.height};

        // The plate, and the area that takes the pointer.
        std::optional<Colour> sampled;
        if (background) sampled = background(found.rect);
        const Colour plateColour = sampled.value_or(plateDefault);
        list.items.push_back(DisplayList::Plate{plate, plateColour, a});
        const Colour text = textColour(found.style.color, look.label, plateColour);
        hits_.emplace_back(plate, found.entry);
        list.hitAreas.push_back(plate.insetBy(-hitMargin, -hitMargin));

        // The new-word bar.
        if (found.isNew)
            list.items.push_back(DisplayList::Bar{
                {plate.minX() + 1, plate.maxY() - barHeight, plate.width - 2, barHeight},
                1,
                bar,
                a});

        // The syllables, left to right.
        double x = plate.minX() + plateMargin;
        for (std::size_t i = 0; i < syllables->size(); ++i) {
            const auto& syllable = (*syllables)[i];
            const auto& c = columns[i];
            const Colour colour =
                toneColours ? tones[std::size_t(std::clamp(syllable.tone, 0, 6))] : text;
            if (showRoman) {
                if (!syllable.roman.empty())
                    list.items.push_back(DisplayList::Text{
                        syllable.roman,
                        romanFont,
                        colour,
                        a,
                        {x + (c.width - c.roman.width) / 2, plate.minY() - 0.15 * c.roman.height}});
                if (!syllable.character.empty())
                    list.items.push_back(DisplayList::Text{
                        syllable.character,
                        characterFont,
                        colour,
                        a,
                        {x + (c.width - c.character.width) / 2,
                         plate.maxY() - c.character.height + 0.12 * c.character.height}});
            } else if (!syllable.character.empty()) {
                list.items.push_back(DisplayList::Text{syllable.character,
                                                       characterFont,
                                                       colour,
                                                       a,
                                                       {x + (c.width - c.character.width) / 2,
                                                        plate.midY() - c.character.height / 2}});
            }
            x += c.width;
        }
    }
    return list;
}

const std::optional<std::vector<Syllable>>& OverlayView::syllablesOf(const Entry& entry) {
    std::string key;
    key.reserve(lang.rawValue().size() + entry.zh.size() + entry.py.size() + entry.yue.size() +
                entry.jy.size() + 4);
    for (const std::string* part : {&lang.rawValue(), &entry.zh, &entry.py, &entry.yue, &entry.jy})
        key.append(*part).push_back('\x1f');
    if (auto it = syllableCache_.find(key); it != syllableCache_.end()) return it->second;
    if (syllableCache_.size() >= 4096) syllableCache_.clear();
    return syllableCache_.emplace(std::move(key), Romanisation::syllables(entry, lang))
        .first->second;
}

std::optional<Entry> OverlayView::word(Point point) const {
    for (const auto& [rect, entry] : hits_) {
        // Edges count as inside, so a point exactly the margin away on any
        // side still hits.
        const Rect grown = rect.insetBy(-hitMargin, -hitMargin);
        if (point.x >= grown.minX() && point.x <= grown.maxX() && point.y >= grown.minY() &&
            point.y <= grown.maxY())
            return entry;
    }
    return std::nullopt;
}

void OverlayView::mouseDown(Point inWindow) {
    const Point inView{inWindow.x - frame_.x, frame_.height - (inWindow.y - frame_.y)};
    if (auto entry = word(inView); entry && onClick) onClick(*entry);
}

} // namespace tesk
