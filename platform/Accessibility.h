#pragma once
// The accessibility seam: what the frontmost application exposes about its
// windows and their text. Elements are opaque handles that a back-end hands
// out; every read may fail (no permission, the application is busy, the
// element is gone) and then gives an absent value. All text is UTF-16 and
// every character range is (location, length) in UTF-16 code units of the
// element's text; back-ends that count otherwise convert both ways.

#include "platform/Colour.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

// The role names an element reports. Back-ends map their own roles onto
// these; a role with no counterpart here is passed on under any other name
// (it gives no text to the scanner).
namespace Role {
inline constexpr const char* window = "AXWindow";
inline constexpr const char* staticText = "AXStaticText";
inline constexpr const char* textArea = "AXTextArea";
inline constexpr const char* textField = "AXTextField";
inline constexpr const char* secureTextField = "AXSecureTextField";
inline constexpr const char* comboBox = "AXComboBox";
inline constexpr const char* searchField = "AXSearchField";
inline constexpr const char* heading = "AXHeading";
inline constexpr const char* link = "AXLink";
inline constexpr const char* cell = "AXCell";
inline constexpr const char* button = "AXButton";
inline constexpr const char* menuItem = "AXMenuItem";
inline constexpr const char* group = "AXGroup";
} // namespace Role

// The font of a run of text, as far as the application tells it.
struct FontAttributes {
    // The size in typographic points, as the application reports it (see
    // Accessibility::screenUnitsPerPoint for its size on screen).
    std::optional<double> size;
    // The face's name and its display name. Back-ends whose fonts carry a
    // numeric weight name the face with its weight word ("Semibold" from 600,
    // "Bold" from 700, "Heavy" from 800, "Black" from 900).
    std::optional<std::string> name;
    std::optional<std::string> visibleName;

    bool operator==(const FontAttributes&) const = default;
};

// A range of an element's text with the attributes of its first character.
struct AttributedText {
    std::u16string string;
    std::optional<FontAttributes> font; // absent when the run names no font
    std::optional<Colour> foreground;   // absent when the run names no colour

    bool operator==(const AttributedText&) const = default;
};

// A range of an element's text: location and length in UTF-16 code units.
struct TextSpan {
    int location = 0;
    int length = 0;

    bool operator==(const TextSpan&) const = default;
};

class Element;
using ElementRef = std::shared_ptr<Element>;

// One accessibility element: an application, a window or a node in its tree.
// A handle stays valid as long as it is held, even when the element it
// names is gone (its reads then fail).
class Element {
public:
    virtual ~Element() = default;

    // Application elements: the focused window, if any.
    virtual ElementRef focusedWindow() = 0;
    // Application elements: bounds every later call to this application to
    // `seconds` (an unresponsive application cannot hold the caller longer).
    virtual void setMessagingTimeout(double seconds) = 0;

    // The role name (see Role); absent when it cannot be read.
    virtual std::optional<std::string> role() = 0;
    // The children in their accessibility order; absent when unreadable.
    virtual std::optional<std::vector<ElementRef>> children() = 0;
    // Only the children that are scrolled into view; absent when the element
    // does not tell them apart.
    virtual std::optional<std::vector<ElementRef>> visibleChildren() = 0;
    // The value when it is a text (absent for numbers and other kinds).
    virtual std::optional<std::u16string> value() = 0;
    // The title when it is a text.
    virtual std::optional<std::u16string> title() = 0;
    // Whether the user can edit the element's text; absent when not told.
    virtual std::optional<bool> editable() = 0;
    // Position and size in screen coordinates (points, origin at the top-left
    // of the primary display, y downward); absent when either is unknown.
    virtual std::optional<Rect> frame() = 0;
    // The screen rectangle of a range of the element's text.
    virtual std::optional<Rect> boundsForRange(int location, int length) = 0;
    // The text and attributes of a range of the element's text.
    virtual std::optional<AttributedText> attributedStringForRange(int location, int length) = 0;
    // Tells the element that the bounds and attributes of these ranges are
    // read next. A back-end whose reads are round trips to the application
    // may fetch them all in one exchange now; the reads still answer
    // exactly as they would without it.
    virtual void willReadRanges(const std::vector<TextSpan>& spans) { (void)spans; }
};

// The application in front.
struct RunningApplication {
    std::string identifier; // empty when the application has none
    std::int32_t pid = 0;

    bool operator==(const RunningApplication&) const = default;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this process may read other applications.
    virtual bool trusted() = 0;
    // Asks the user for the permission (may show the system's prompt).
    virtual void askForTrust() = 0;
    // The application whose window is in front, if any.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The accessibility element of the application with this process
    // identifier (never null; reads through it fail when there is no such
    // application).
    virtual ElementRef application(std::int32_t pid) = 0;
    // How many screen units (the units of frames and bounds) a text size of
    // one typographic point takes. Toolkits draw text at the screen's
    // resolution, points × dots per inch / 72; where the screen unit itself
    // is the point, that is 1.
    virtual double screenUnitsPerPoint() { return 1; }
    // Calls `changed` on the main thread with the process identifier of an
    // application whose text or element tree changed, from now on (one
    // watcher: a later call replaces it). Back-ends that are not told of
    // such changes never call it.
    virtual void watchChanges(std::function<void(std::int32_t pid)> changed) { (void)changed; }
};

} // namespace tesk::platform
