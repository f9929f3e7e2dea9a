#pragma once
// The accessibility side of the simulated desktop: scriptable applications
// with windows and element trees. Tests build trees of SimNode, register
// applications, choose the frontmost one, and afterwards inspect what was
// read (counts of calls, the messaging time-out, permission prompts).

#include "platform/Accessibility.h"

#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace tesk::platform::sim {

// One element of a simulated tree. Fields are public so that tests can
// script any shape, including missing and ill-typed attributes.
struct SimNode {
    std::optional<std::string> role;
    // A text, a number (not a text, as some controls report) or nothing.
    std::variant<std::monostate, std::u16string, double> value;
    std::optional<std::u16string> title;
    std::optional<bool> editable;
    std::optional<Rect> frame;
    std::vector<std::shared_ptr<SimNode>> children;
    bool childrenReadable = true;
    std::optional<std::vector<std::shared_ptr<SimNode>>> visibleChildren;

    // Where the text's characters lie: a fixed advance per UTF-16 code unit on
    // lines of `lineHeight`, starting at `textOrigin` (else the frame's
    // origin); a line feed starts a new line. `bounds` replaces this layout
    // when set.
    std::optional<Point> textOrigin;
    double advance = 8;
    double lineHeight = 16;
    std::function<std::optional<Rect>(int location, int length)> bounds;

    // The attributes of the text; `styled` false makes the read fail.
    std::optional<FontAttributes> font;
    std::optional<Colour> foreground;
    bool styled = true;

    // A gone element: every read fails.
    bool gone = false;

    // The text the layout and attributed reads work on: the value when it is
    // a text, else the title.
    std::u16string_view text() const;

    // Builders.
    static std::shared_ptr<SimNode> make(std::string role, std::optional<Rect> frame = {});
    static std::shared_ptr<SimNode> text(std::string role, std::u16string text, Rect frame);
    // Appends a child and returns it.
    std::shared_ptr<SimNode> add(std::shared_ptr<SimNode> child);
};

using SimNodeRef = std::shared_ptr<SimNode>;

struct SimApplication {
    std::string identifier; // empty: the application has none
    std::int32_t pid = 0;
    SimNodeRef focusedWindow; // null: no focused window
    bool responds = true;     // false: every read through the application fails
};

class SimAccessibility final : public Accessibility {
public:
    bool trusted() override { return trusted_; }
    void askForTrust() override { ++trustRequests_; }
    std::optional<RunningApplication> frontmostApplication() override;
    ElementRef application(std::int32_t pid) override;
    double screenUnitsPerPoint() override { return dotsPerInch_ / 72; }
    void watchChanges(std::function<void(std::int32_t pid)> changed) override {
        changed_ = std::move(changed);
    }

    // Test controls.
    // The screen's resolution. Applications report text sizes in points and
    // draw them at dots per inch / 72 screen units a point; at 72 (the
    // start) a point is a screen unit, as on a desktop that counts in points.
    void setDotsPerInch(double dotsPerInch) { dotsPerInch_ = dotsPerInch; }
    void setTrusted(bool trusted) { trusted_ = trusted; }
    // Adds or replaces an application (by pid).
    void addApplication(SimApplication app) { apps_[app.pid] = std::move(app); }
    SimApplication* applicationWithPid(std::int32_t pid);
    // The frontmost application; none when absent.
    void setFrontmost(std::optional<std::int32_t> pid) { front_ = pid; }
    // The application with this pid tells that its text changed.
    void textChanged(std::int32_t pid) {
        if (changed_) changed_(pid);
    }

    // Inspection.
    int trustRequests() const { return trustRequests_; }
    // The messaging time-out last set on an application, if any.
    std::optional<double> messagingTimeout(std::int32_t pid) const;
    // Element reads since the last reset (one per call of an Element method).
    std::size_t reads() const { return reads_; }
    void resetReads() { reads_ = 0; }

    // Used by the simulated elements.
    void countRead() { ++reads_; }
    void setTimeout(std::int32_t pid, double seconds) { timeouts_[pid] = seconds; }

private:
    bool trusted_ = true;
    int trustRequests_ = 0;
    double dotsPerInch_ = 72;
    std::map<std::int32_t, SimApplication> apps_;
    std::map<std::int32_t, double> timeouts_;
    std::optional<std::int32_t> front_;
    std::size_t reads_ = 0;
    std::function<void(std::int32_t)> changed_;
};

} // namespace tesk::platform::sim
