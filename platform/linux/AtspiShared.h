#pragma once
// What the two AT-SPI readers share: the messaging time-out in force, the
// per-application "still answering" flag, the mapping of AT-SPI roles onto
// the seam's role names and the conversion of AT-SPI rectangles.

#include "platform/Accessibility.h"
#include "platform/Geometry.h"

#include <atspi/atspi-constants.h>

#include <climits>
#include <optional>
#include <string>

namespace tesk::platform::linuxdesktop::atspi {

// The messaging time-out in force, in milliseconds (process-wide, like
// libatspi's own).
int timeoutMs();
void setTimeoutMs(int ms);

// Whether an application still answers. Shared by every handle that one
// application() call hands out: once a call has failed by running into the
// time-out, the other reads of that scan fail at once instead of each
// waiting out the time-out again.
struct Answering {
    bool yes = true;
};

// Toolkits report objects that are not on screen (a notebook's hidden pages,
// unmapped widgets) at this position.
inline constexpr int offScreen = INT_MIN;

// A frame from AT-SPI's x, y, width and height; absent when of negative
// (unknown) size. An object reported off screen keeps that position, so
// that the scanner's window clip leaves out its whole subtree.
std::optional<Rect> frameFrom(int x, int y, int width, int height);
// The rectangle of a text range; absent also when it is off screen.
std::optional<Rect> boundsFrom(int x, int y, int width, int height);

// "AT-SPI " and the toolkit's name of a role with no counterpart.
std::string otherRoleName(AtspiRole role);

// The seam's role name for an AT-SPI role. Some roles depend on whether the
// object has a text interface, is editable or has a parent with a text
// interface: those are asked only when the role needs them.
template <typename HasText, typename Editable, typename ParentHasText>
std::string roleName(AtspiRole role, HasText hasText, Editable editable,
                     ParentHasText parentHasText) {
    switch (role) {
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
        return Role::window;
    case ATSPI_ROLE_STATIC:
        // Chromium puts a static text leaf under each run of a text object,
        // repeating that part of its parent's text: read both, every word
        // would be found twice. The parent's text is the one read.
        if (parentHasText()) return Role::group;
        return Role::staticText;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_CAPTION:
        return Role::staticText;
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_BLOCK_QUOTE:
        // Browsers keep a block's text in the block itself (its children
        // stand in it as object-replacement characters), not in leaves;
        // without a text interface these are plain containers.
        if (!hasText()) return Role::group;
        [[fallthrough]];
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
        // Editable text is an input; read-only text is a text area.
        return editable() ? Role::textField : Role::textArea;
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_SPIN_BUTTON:
        return Role::textField;
    case ATSPI_ROLE_PASSWORD_TEXT:
        return Role::secureTextField;
    case ATSPI_ROLE_COMBO_BOX:
        return Role::comboBox;
    case ATSPI_ROLE_HEADING:
        return Role::heading;
    case ATSPI_ROLE_LINK:
        return Role::link;
    case ATSPI_ROLE_TABLE_CELL:
        return Role::cell;
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
        return Role::button;
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
        return Role::menuItem;
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_GROUPING:
        return Role::group;
    default:
        // Passed on under the toolkit's own name; such roles give no text.
        return otherRoleName(role);
    }
}

} // namespace tesk::platform::linuxdesktop::atspi
