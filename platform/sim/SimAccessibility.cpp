/*
 * Answers element queries from scripted SimNode trees. An application's element is bound to a pid
 * and wraps its focused window in a SimElement, which wraps its child nodes in turn when asked.
 * Elements look the application up again when read, so changes to the script show through elements
 * already handed out. Each element call counts one read, failed or not. Elements share ownership
 * of their node but hold a plain pointer to the SimAccessibility, which must outlive them.
 */
#include "platform/sim/SimAccessibility.h"

#include <algorithm>

namespace tesk::platform::sim {

// An empty text value still wins over the title; a number or no value falls back to it. The view
// points into the node, so it must not be kept across a change of value or title.
std::u16string_view SimNode::text() const {
    if (auto s = std::get_if<std::u16string>(&value)) return *s;
    if (title) return *title;
    return {};
}

std::shared_ptr<SimNode> SimNode::make(std::string role, std::optional<Rect> frame) {
    auto node = std::make_shared<SimNode>();
    node->role = std::move(role);
    node->frame = frame;
    return node;
}

std::shared_ptr<SimNode> SimNode::text(std::string role, std::u16string text, Rect frame) {
    auto node = make(std::move(role), frame);
    node->value = std::move(text);
    // One line fills the frame's height, so text after a line feed is laid out below the frame.
    node->lineHeight = frame.height;
    return node;
}

std::shared_ptr<SimNode> SimNode::add(std::shared_ptr<SimNode> child) {
    children.push_back(child);
    return child;
}

namespace {

// The number of line feeds in the text. Eight code units at a time, in a
// form the compiler turns into vector compares: bounds are asked for every
// word, and each ask counts the lines before the word.
int lineFeeds(std::u16string_view text) {
    int count = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        int block = 0;
        for (std::size_t k = 0; k < 8; ++k)
            block += text[i + k] == u'\n';
        count += block;
    }
    // The units left after the last full block: for 19 units, two blocks and then three single
    // steps.
    for (; i < text.size(); ++i)
        count += text[i] == u'\n';
    return count;
}

// The layout rectangle of a range of `node`'s text.
std::optional<Rect> layoutBounds(const SimNode& node, int location, int length) {
    std::u16string_view text = node.text();
    // Widened before adding, so that a large location and length cannot overflow int. An empty
    // range at the very end of the text is allowed.
    if (location < 0 || length < 0 || std::size_t(location) + std::size_t(length) > text.size())
        return std::nullopt;
    std::optional<Point> origin = node.textOrigin;
    if (!origin && node.frame) origin = Point{node.frame->x, node.frame->y};
    if (!origin) return std::nullopt;
    // The line and column where the range starts.
    std::u16string_view before = text.substr(0, std::size_t(location));
    int line = lineFeeds(before);
    int column = location;
    // Counts from just after the last line feed: in "ab\ncd", location 4 has its line feed at 2,
    // so the column is 4 - 3 = 1.
    if (line > 0) column -= int(before.rfind(u'\n')) + 1;
    int lastLine = line, widest = 0, col = column, startColumn = column;
    // Columns are counted from the start of the line, not of the range, because a range over
    // several lines is boxed from the left edge.
    for (int i = location; i < location + length; ++i) {
        if (text[std::size_t(i)] == u'\n') {
            widest = std::max(widest, col);
            ++lastLine;
            col = 0;
        } else {
            ++col;
        }
    }
    widest = std::max(widest, col);
    // On one line the box is tight: location 4, length 1 in "ab\ncd" with advance 8 and line
    // height 16 gives x + 8, y + 16, width 8, height 16.
    if (lastLine == line) {
        return Rect{origin->x + startColumn * node.advance, origin->y + line * node.lineHeight,
                    (col - startColumn) * node.advance, node.lineHeight};
    }
    // Location 1, length 4 in "ab\ncde" touches two lines, both reaching column 2, so the box
    // starts at the origin's x and is 16 wide and 32 high. A line feed at the range's end also
    // takes in the line after it.
    return Rect{origin->x, origin->y + line * node.lineHeight, widest * node.advance,
                (lastLine - line + 1) * node.lineHeight};
}

// Declared ahead because SimElement's methods call it and it creates SimElements.
std::optional<std::vector<ElementRef>> wrap(const std::vector<SimNodeRef>& nodes,
                                            SimAccessibility* owner, std::int32_t pid);

// A node of a simulated tree.
class SimElement final : public Element {
public:
    SimElement(SimNodeRef node, SimAccessibility* owner, std::int32_t pid)
        : node_(std::move(node)), owner_(owner), pid_(pid) {}

    ElementRef focusedWindow() override {
        read();
        return nullptr;
    }
    // The value is dropped; only the application's element records a time-out.
    void setMessagingTimeout(double) override { read(); }
    std::optional<std::string> role() override {
        if (!read()) return std::nullopt;
        return node_->role;
    }
    std::optional<std::vector<ElementRef>> children() override {
        // Unreadable children give an absent result, which callers can tell from the empty list of
        // a leaf.
        if (!read() || !node_->childrenReadable) return std::nullopt;
        return wrap(node_->children, owner_, pid_);
    }
    std::optional<std::vector<ElementRef>> visibleChildren() override {
        if (!read() || !node_->visibleChildren) return std::nullopt;
        return wrap(*node_->visibleChildren, owner_, pid_);
    }
    std::optional<std::u16string> value() override {
        if (!read()) return std::nullopt;
        // No fallback to the title here, unlike SimNode::text: a number reads as absent.
        if (auto s = std::get_if<std::u16string>(&node_->value)) return *s;
        return std::nullopt;
    }
    std::optional<std::u16string> title() override {
        if (!read()) return std::nullopt;
        return node_->title;
    }
    std::optional<bool> editable() override {
        if (!read()) return std::nullopt;
        return node_->editable;
    }
    std::optional<Rect> frame() override {
        if (!read()) return std::nullopt;
        return node_->frame;
    }
    std::optional<Rect> boundsForRange(int location, int length) override {
        if (!read()) return std::nullopt;
        // A scripted function also replaces the range check, so it receives out-of-range arguments
        // as they come.
        if (node_->bounds) return node_->bounds(location, length);
        return layoutBounds(*node_, location, length);
    }
    std::optional<AttributedText> attributedStringForRange(int location, int length) override {
        if (!read() || !node_->styled) return std::nullopt;
        std::u16string_view text = node_->text();
        if (location < 0 || length < 0 || std::size_t(location) + std::size_t(length) > text.size())
            return std::nullopt;
        // The whole text has one font and colour, so any range reports the same attributes.
        return AttributedText{
            std::u16string(text.substr(std::size_t(location), std::size_t(length))), node_->font,
            node_->foreground};
    }

private:
    // Counts the read; false when it fails.
    bool read() {
        // Counted before the checks, so that failed reads show in the total. A gone node fails by
        // itself; a missing or unresponsive application fails all its nodes.
        owner_->countRead();
        if (node_->gone) return false;
        auto* app = owner_->applicationWithPid(pid_);
        return app && app->responds;
    }

    SimNodeRef node_;
    SimAccessibility* owner_;
    std::int32_t pid_;
};

std::optional<std::vector<ElementRef>> wrap(const std::vector<SimNodeRef>& nodes,
                                            SimAccessibility* owner, std::int32_t pid) {
    std::vector<ElementRef> out;
    out.reserve(nodes.size());
    for (const auto& n : nodes)
        out.push_back(std::make_shared<SimElement>(n, owner, pid));
    return out;
}

// The element of a simulated application.
class SimApplicationElement final : public Element {
public:
    SimApplicationElement(SimAccessibility* owner, std::int32_t pid) : owner_(owner), pid_(pid) {}

    ElementRef focusedWindow() override {
        auto* app = live();
        // An application that fails and one without a focused window both give null here; children
        // tells them apart, as absent against an empty list.
        if (!app || !app->focusedWindow) return nullptr;
        return std::make_shared<SimElement>(app->focusedWindow, owner_, pid_);
    }
    void setMessagingTimeout(double seconds) override {
        owner_->countRead();
        // Recorded even when the application is unknown or does not respond.
        owner_->setTimeout(pid_, seconds);
    }
    std::optional<std::string> role() override {
        if (!live()) return std::nullopt;
        return std::string("AXApplication");
    }
    std::optional<std::vector<ElementRef>> children() override {
        auto* app = live();
        if (!app) return std::nullopt;
        std::vector<SimNodeRef> windows;
        if (app->focusedWindow) windows.push_back(app->focusedWindow);
        return wrap(windows, owner_, pid_);
    }
    std::optional<std::vector<ElementRef>> visibleChildren() override { return none(); }
    std::optional<std::u16string> value() override { return none(); }
    std::optional<std::u16string> title() override { return none(); }
    std::optional<bool> editable() override { return none(); }
    std::optional<Rect> frame() override { return none(); }
    std::optional<Rect> boundsForRange(int, int) override { return none(); }
    std::optional<AttributedText> attributedStringForRange(int, int) override { return none(); }

private:
    SimApplication* live() {
        owner_->countRead();
        auto* app = owner_->applicationWithPid(pid_);
        return app && app->responds ? app : nullptr;
    }
    // Returns nullopt_t because that converts to whichever optional type the caller returns. The
    // read counts, but the application is not looked up.
    std::nullopt_t none() {
        owner_->countRead();
        return std::nullopt;
    }

    SimAccessibility* owner_;
    std::int32_t pid_;
};

} // namespace

std::optional<RunningApplication> SimAccessibility::frontmostApplication() {
    if (!front_) return std::nullopt;
    // A frontmost pid may be set before its application is added; until then there is no frontmost
    // application.
    auto it = apps_.find(*front_);
    if (it == apps_.end()) return std::nullopt;
    return RunningApplication{it->second.identifier, it->second.pid};
}

ElementRef SimAccessibility::application(std::int32_t pid) {
    // Made for any pid, registered or not; reads that need the application fail until one with
    // that pid is added.
    return std::make_shared<SimApplicationElement>(this, pid);
}

SimApplication* SimAccessibility::applicationWithPid(std::int32_t pid) {
    auto it = apps_.find(pid);
    // Points into the map, so a caller can change the application in place. Adding other
    // applications does not move it.
    return it == apps_.end() ? nullptr : &it->second;
}

std::optional<double> SimAccessibility::messagingTimeout(std::int32_t pid) const {
    auto it = timeouts_.find(pid);
    if (it == timeouts_.end()) return std::nullopt;
    return it->second;
}

} // namespace tesk::platform::sim
