/*
 * Provides a pair of stand-alone elements that carry nothing but a rectangle. The application
 * element hands out a window element through focusedWindow, and that window answers its role, its
 * frame and an empty list of children. The other queries return an absent value or null, and
 * setting a timeout does nothing. The frame is copied in at construction, so a window that moves
 * or changes size needs a new application element.
 */
#include "platform/linux/WindowOnlyElement.h"

#include <memory>
#include <utility>

namespace tesk::platform::linuxdesktop {

namespace {

// A window known only by its frame: a window role, no children, no text.
class WindowOnly final : public Element {
public:
    explicit WindowOnly(Rect frame) : frame_(frame) {}

    ElementRef focusedWindow() override { return nullptr; }
    void setMessagingTimeout(double) override {}
    std::optional<std::string> role() override { return std::string(Role::window); }
    // An empty list says that there are no children, unlike the absent value below, which gives no
    // answer.
    std::optional<std::vector<ElementRef>> children() override { return std::vector<ElementRef>{}; }
    std::optional<std::vector<ElementRef>> visibleChildren() override { return std::nullopt; }
    std::optional<std::u16string> value() override { return std::nullopt; }
    std::optional<std::u16string> title() override { return std::nullopt; }
    std::optional<bool> editable() override { return std::nullopt; }
    std::optional<Rect> frame() override { return frame_; }
    std::optional<Rect> boundsForRange(int, int) override { return std::nullopt; }
    std::optional<AttributedText> attributedStringForRange(int, int) override {
        return std::nullopt;
    }

private:
    Rect frame_;
};

// The application: answers only its focused window.
class WindowOnlyApplication final : public Element {
public:
    explicit WindowOnlyApplication(Rect frame) : frame_(frame) {}

    // Each call makes a new element, so two calls give different pointers for the same window;
    // compare frames rather than references.
    ElementRef focusedWindow() override { return std::make_shared<WindowOnly>(frame_); }
    void setMessagingTimeout(double) override {}
    std::optional<std::string> role() override { return std::nullopt; }
    std::optional<std::vector<ElementRef>> children() override { return std::nullopt; }
    std::optional<std::vector<ElementRef>> visibleChildren() override { return std::nullopt; }
    std::optional<std::u16string> value() override { return std::nullopt; }
    std::optional<std::u16string> title() override { return std::nullopt; }
    std::optional<bool> editable() override { return std::nullopt; }
    // The rectangle is held for the window element; the application itself reports no frame.
    std::optional<Rect> frame() override { return std::nullopt; }
    std::optional<Rect> boundsForRange(int, int) override { return std::nullopt; }
    std::optional<AttributedText> attributedStringForRange(int, int) override {
        return std::nullopt;
    }

private:
    Rect frame_;
};

} // namespace

ElementRef windowOnlyApplication(Rect frame) {
    return std::make_shared<WindowOnlyApplication>(frame);
}

} // namespace tesk::platform::linuxdesktop
