#pragma once
// Overlay windows on X11: an override-redirect window per display, which no
// window manager moves, decorates, lists or stacks below others. What it
// shows is cut out with the Shape extension: its bounding shape is exactly
// the drawn plates, bars and letters, so the rest of the display stays
// visible without a compositor; its input shape is empty while it lets the
// mouse through and the display list's hit areas (the plates with their
// margin) while it takes the mouse. Drawing is Cairo and Pango into a pixmap
// that is copied to the window. The windows sit directly above the active
// window's frame, below menus, tool tips and whatever else opens over it.
//
// Under a compositing manager the drawing window has an alpha channel, and
// plates, bars and letters fade at their own strength over what lies below.
// Without one a pixel is either drawn or not, so fading is shown by blending
// each letter and bar with the plate beneath it; plates appear at full
// strength. When a compositor comes or goes, each window changes over at its
// next drawing pass.

#include "platform/OverlayWindows.h"
#include "platform/linux/overlay/PangoFonts.h"
#include "platform/linux/overlay/XConnection.h"

#include <memory>

namespace tesk::platform::linuxdesktop {

class X11OverlayWindows final : public OverlayWindows {
public:
    X11OverlayWindows(std::shared_ptr<XConnection> connection, const PangoFonts& fonts,
                      Appearance appearance = defaultAppearance());
    ~X11OverlayWindows() override;
    X11OverlayWindows(const X11OverlayWindows&) = delete;
    X11OverlayWindows& operator=(const X11OverlayWindows&) = delete;

    std::unique_ptr<Window> create(const Display& display,
                                   const OverlayWindowStyle& style) override;

    // The light desktop look: a light grey window background and dark grey
    // label text.
    static Appearance defaultAppearance();
    // The dark desktop look: a dark grey window background and light text.
    static Appearance darkAppearance();
    // A fixed look, whatever the desktop's.
    void setAppearance(const Appearance& appearance);
    // The desktop's look from now on: dark when GNOME's colour scheme
    // (org.gnome.desktop.interface color-scheme, where that schema exists)
    // prefers dark, the settings manager's theme (XSETTINGS Net/ThemeName)
    // is a dark one or GTK is asked to prefer dark; light otherwise. Changes
    // show at the next drawing pass. GNOME's setting is heard through the
    // GLib main context that is current when this is called.
    void followDesktopLook();

    struct Desk;

private:
    std::shared_ptr<XConnection> connection_;
    const PangoFonts& fonts_;
    std::shared_ptr<Desk> desk_;
    XConnection::ListenerId rootListener_ = 0;
    bool deviceKept_ = false;
};

} // namespace tesk::platform::linuxdesktop
