/*
 * Creates overlay windows whose state lives in a Record shared by the window object and the list
 * kept here. The window writes to its record, and the test side reads it or clicks through it.
 * Destroying a window marks the record dead instead of removing it. Indexes count live windows in
 * creation order, so destroying one shifts those after it.
 */
#include "platform/sim/SimOverlayWindows.h"

#include <stdexcept>

namespace tesk::platform::sim {

namespace {

class SimWindow final : public OverlayWindows::Window {
public:
    SimWindow(std::shared_ptr<SimOverlayWindows::Record> record,
              std::shared_ptr<const Appearance> appearance)
        : record_(std::move(record)), appearance_(std::move(appearance)) {}
    ~SimWindow() override {
        record_->alive = false;
        record_->front = false;
        // The record can outlive the window, so the handler is dropped here to release whatever it
        // captured.
        record_->mouseDown = nullptr;
    }

    Rect frame() const override { return record_->frame; }
    void show(const DisplayList& list) override {
        record_->list = list;
        ++record_->shows;
    }
    bool ignoresMouse() const override { return record_->ignoresMouse; }
    void setIgnoresMouse(bool ignores) override {
        // Only real changes count: setting the current value again, or the initial value from the
        // style, leaves the counter alone.
        if (record_->ignoresMouse != ignores) ++record_->mouseChanges;
        record_->ignoresMouse = ignores;
    }
    void orderFront() override { record_->front = true; }
    void orderOut() override { record_->front = false; }
    Appearance appearance() const override { return *appearance_; }
    void onMouseDown(std::function<void(Point)> handler) override {
        record_->mouseDown = std::move(handler);
    }

private:
    std::shared_ptr<SimOverlayWindows::Record> record_;
    std::shared_ptr<const Appearance> appearance_;
};

} // namespace

SimOverlayWindows::SimOverlayWindows() : appearance_(std::make_shared<Appearance>()) {}

std::unique_ptr<OverlayWindows::Window> SimOverlayWindows::create(const Display& display,
                                                                  const OverlayWindowStyle& style) {
    auto record = std::make_shared<Record>();
    record->display = display;
    record->style = style;
    record->frame = display.frame;
    record->ignoresMouse = style.ignoresMouse;
    all_.push_back(record);
    return std::make_unique<SimWindow>(record, appearance_);
}

std::vector<std::shared_ptr<const SimOverlayWindows::Record>> SimOverlayWindows::windows() const {
    // These point to the records themselves, so a caller holding one sees later changes, including
    // alive turning false.
    std::vector<std::shared_ptr<const Record>> out;
    for (auto& r : all_)
        if (r->alive) out.push_back(r);
    return out;
}

const SimOverlayWindows::Record& SimOverlayWindows::window(std::size_t liveIndex) const {
    auto live = windows();
    if (liveIndex >= live.size()) throw std::out_of_range("no such overlay window");
    // The reference outlasts the local list because all_ also owns the record.
    return *live[liveIndex];
}

namespace {

// Whether a point in a window's coordinates (origin at its bottom-left, y
// upward) lies in one of the hit areas of what it shows (origin at its
// top-left, y downward), edges included.
bool inHitArea(const SimOverlayWindows::Record& record, Point inWindow) {
    // In a window 900 high, a click at y = 880 becomes y = 20 from the top.
    const Point p{inWindow.x, record.frame.height - inWindow.y};
    for (const Rect& r : record.list.hitAreas)
        if (p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY()) return true;
    return false;
}

} // namespace

bool SimOverlayWindows::click(std::size_t liveIndex, Point inWindow) {
    std::vector<std::shared_ptr<Record>> live;
    for (auto& r : all_)
        if (r->alive) live.push_back(r);
    if (liveIndex >= live.size()) return false;
    auto record = live[liveIndex];
    if (record->ignoresMouse || !record->front || !record->mouseDown ||
        !inHitArea(*record, inWindow))
        return false;
    // The copied handler and the local record pointer stay valid even if the handler destroys its
    // window.
    auto handler = record->mouseDown;
    handler(inWindow);
    return true;
}

// Live windows that do not accept the point still take up an index, so the result fits window()
// and click(). Where accepting windows overlap, the one created first wins.
int SimOverlayWindows::windowAccepting(Point point) const {
    int index = 0;
    for (auto& r : all_) {
        if (!r->alive) continue;
        // The point shares the frame's coordinates: (1500, 100) in a frame at (1440, -150) is (60,
        // 250) in the window.
        if (r->front && !r->ignoresMouse && r->frame.contains(point) &&
            inHitArea(*r, {point.x - r->frame.x, point.y - r->frame.y}))
            return index;
        ++index;
    }
    return -1;
}

} // namespace tesk::platform::sim
