#include "app/DrawnReport.h"

#include <algorithm>
#include <variant>

namespace tesk::app {

namespace {

using json = nlohmann::json;
using platform::Rect;

json rectJson(const Rect& r) {
    return json::array({r.x, r.y, r.width, r.height});
}

double overlapArea(const Rect& a, const Rect& b) {
    double w = std::min(a.maxX(), b.maxX()) - std::max(a.x, b.x);
    double h = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

struct Plate {
    Rect screen; // the plate in screen coordinates
    Rect view;   // the same plate in its view
    const OverlayView* owner = nullptr;
    std::string en;
    bool taken = false;
};

// The characters and romanisation drawn for one plate, from its view's last
// list: the texts that follow the plate up to the next plate. With
// romanisation on, each syllable's romanisation comes before its character
// in a smaller font of its own; the word's last text is always a character,
// so the characters are the texts in that text's font.
void describe(const Plate& plate, json& word) {
    using platform::DisplayList;
    const auto& items = plate.owner->displayed().items;
    std::vector<const DisplayList::Text*> texts;
    bool inWord = false;
    for (auto& item : items) {
        if (auto* p = std::get_if<DisplayList::Plate>(&item)) {
            if (inWord) break;
            inWord = p->rect == plate.view;
        } else if (auto* text = std::get_if<DisplayList::Text>(&item); text && inWord) {
            texts.push_back(text);
        }
    }
    std::string chars, roman;
    double size = 0;
    const bool withRoman = plate.owner->showRoman && !texts.empty();
    for (auto* text : texts) {
        if (!withRoman || text->font == texts.back()->font) {
            chars += text->text;
            size = std::max(size, text->font.size);
        } else {
            roman += (roman.empty() ? "" : " ") + text->text;
        }
    }
    word["chars"] = chars;
    word["roman"] = roman;
    word["size"] = size;
}

} // namespace

json drawnReport(const std::string& app, const Overlay& overlay, double primaryHeight) {
    // Every plate of every view, turned from the view's flipped coordinates
    // (origin at the top-left of its display) into screen coordinates.
    std::vector<Plate> plates;
    for (auto& window : overlay.windows()) {
        const OverlayView& view = window->view();
        const Rect frame = view.screenFrame;
        const double left = frame.minX();
        const double top = primaryHeight - frame.maxY();
        for (auto& [rect, entry] : view.hits())
            plates.push_back({{rect.x + left, rect.y + top, rect.width, rect.height},
                              rect,
                              &view,
                              entry.en,
                              false});
    }
    json words = json::array();
    for (auto& shown : overlay.shown()) {
        const Found& found = shown.found;
        // The plate of this occurrence: the same word's plate that covers
        // most of the word's rectangle (a word may stand twice on screen).
        Plate* best = nullptr;
        double bestArea = 0;
        for (auto& plate : plates) {
            if (plate.taken || plate.en != found.entry.en) continue;
            double area = overlapArea(plate.screen, found.rect);
            if (area > bestArea) {
                best = &plate;
                bestArea = area;
            }
        }
        if (!best) continue;
        best->taken = true;
        json word = {{"en", found.entry.en},
                     {"word", rectJson(found.rect)},
                     {"plate", rectJson(best->screen)}};
        describe(*best, word);
        words.push_back(std::move(word));
    }
    return {{"app", app}, {"words", std::move(words)}};
}

} // namespace tesk::app
