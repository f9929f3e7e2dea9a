#include "platform/linux/overlay/X11OverlayWindows.h"

#include "platform/linux/settings/XSettings.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <gio/gio.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesk::platform::linuxdesktop {

namespace {

template <class... F> struct Visitor : F... { using F::operator()...; };
template <class... F> Visitor(F...) -> Visitor<F...>;

// `over` laid on `under` at `opacity` (times its own alpha), opaque.
Colour mix(const Colour& under, const Colour& over, double opacity) {
    const double a = std::clamp(opacity * over.alpha, 0.0, 1.0);
    return {under.red + (over.red - under.red) * a, under.green + (over.green - under.green) * a,
            under.blue + (over.blue - under.blue) * a, 1};
}

void setSource(cairo_t* cr, const Colour& c) {
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
}

// `c` at `opacity` times its own alpha, for a canvas with an alpha channel.
void setSource(cairo_t* cr, const Colour& c, double opacity) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, std::clamp(opacity * c.alpha, 0.0, 1.0));
}

// A rectangle grown to whole pixels.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    static Box around(const Rect& r) {
        return {int(std::floor(r.minX())), int(std::floor(r.minY())), int(std::ceil(r.maxX())),
                int(std::ceil(r.maxY()))};
    }
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    void add(const Box& b) {
        if (b.empty()) return;
        if (empty()) {
            *this = b;
            return;
        }
        x0 = std::min(x0, b.x0);
        y0 = std::min(y0, b.y0);
        x1 = std::max(x1, b.x1);
        y1 = std::max(y1, b.y1);
    }
    Box clipped(int width, int height) const {
        return {std::max(x0, 0), std::max(y0, 0), std::min(x1, width), std::min(y1, height)};
    }
};

PangoLayout* layoutFor(cairo_t* cr, bool smooth) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    pango_layout_context_changed(layout);
    return layout;
}

} // namespace

// GNOME's own switch between its light and dark look, where its schema (of
// a version that has the key) is installed; null elsewhere.
GSettings* gnomeInterfaceSettings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return nullptr;
    GSettings* settings = nullptr;
    if (g_settings_schema_has_key(schema, "color-scheme"))
        settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    return settings;
}

// What the overlay windows share: the desktop's look, and their place in the
// stacking order. Like the status windows they stand for, they float above
// the application in front but below everything that opens over it: its
// menus, tool tips and pop-ups (override-redirect windows mapped later, so
// above it), notifications, panels and screen lockers. So they are placed
// directly above the active window's top-level frame whenever that frame,
// the active window or the stacking of top-level windows changes, and never
// raised above the rest.
struct X11OverlayWindows::Desk {
    explicit Desk(std::shared_ptr<XConnection> c, Appearance look)
        : connection(std::move(c)), x(connection->display()), appearance(look) {
        activeAtom = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
        settingsAtom = XInternAtom(x, "_XSETTINGS_SETTINGS", False);
        const std::string selection = "_XSETTINGS_S" + std::to_string(connection->screen());
        selectionAtom = XInternAtom(x, selection.c_str(), False);
        managerAtom = XInternAtom(x, "MANAGER", False);
        const std::string compositor = "_NET_WM_CM_S" + std::to_string(connection->screen());
        compositorAtom = XInternAtom(x, compositor.c_str(), False);
        XVisualInfo info{};
        if (XMatchVisualInfo(x, connection->screen(), 32, TrueColor, &info))
            argbVisual = info.visual;
        // A compositor's coming and going is heard through XFixes.
        int errorBase = 0;
        if (argbVisual && XFixesQueryExtension(x, &fixesEventBase, &errorBase))
            XFixesSelectSelectionInput(x, connection->root(), compositorAtom,
                                       XFixesSetSelectionOwnerNotifyMask |
                                           XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
        else
            fixesEventBase = -1;
        composited = compositing();
    }

    ~Desk() { stopFollowingGnome(); }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    std::shared_ptr<XConnection> connection;
    ::Display* x;
    Appearance appearance;
    bool followsDesktop = false;
    // GNOME's colour scheme, watched while the desktop's look is followed.
    GSettings* gnome = nullptr;
    gulong gnomeHandler = 0;
    Atom activeAtom = 0, settingsAtom = 0, selectionAtom = 0, managerAtom = 0;
    Atom compositorAtom = 0;
    // A visual with an alpha channel, when the server offers one.
    Visual* argbVisual = nullptr;
    // Whether a compositing manager blends windows with what lies below
    // (it owns the _NET_WM_CM selection): then a window with an alpha
    // channel shows its drawing at every strength. `composited` follows it;
    // each window takes a change at its next drawing pass.
    bool compositing() const { return argbVisual && XGetSelectionOwner(x, compositorAtom) != 0; }
    bool composited = false;
    int fixesEventBase = -1;
    ::Window settingsOwner = 0;
    // A mapped overlay: the window that shows the drawing and the
    // input-only window above it that takes the clicks.
    struct Pair {
        ::Window drawn = 0;
        ::Window input = 0;
    };
    std::vector<Pair> windows;
    bool restackDue = false;
    std::shared_ptr<char> alive = std::make_shared<char>();

    void handleRoot(const XEvent& e) {
        switch (e.type) {
        case PropertyNotify:
            if (e.xproperty.atom == activeAtom) scheduleRestack();
            break;
        case ConfigureNotify:
            if (!connection->owns(e.xconfigure.window)) scheduleRestack();
            break;
        case MapNotify:
            if (!connection->owns(e.xmap.window)) scheduleRestack();
            break;
        case ClientMessage:
            // A new settings manager announces itself.
            if (followsDesktop && e.xclient.message_type == managerAtom &&
                Atom(e.xclient.data.l[1]) == selectionAtom)
                readLook();
            break;
        default:
            if (fixesEventBase >= 0 && e.type == fixesEventBase + XFixesSelectionNotify)
                composited = compositing();
            break;
        }
    }

    // Once per turn of the loop, however many windows changed.
    void scheduleRestack() {
        if (restackDue || windows.empty()) return;
        restackDue = true;
        std::weak_ptr<char> weak = alive;
        connection->loop().post([this, weak] {
            if (!weak.lock()) return;
            restackDue = false;
            restack();
        });
    }

    // The top-level window (a child of the root) that holds the active
    // window; 0 when there is none or the desktop does not say.
    ::Window activeFrame() {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window active = 0;
        if (XGetWindowProperty(x, connection->root(), activeAtom, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32 && count == 1)
            active = ::Window(reinterpret_cast<unsigned long*>(data)[0]);
        if (data) XFree(data);
        ::Window at = active;
        for (int depth = 0; at && depth < 64; ++depth) {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(x, at, &root, &parent, &children, &n)) return 0; // gone
            if (children) XFree(children);
            if (parent == root || parent == 0) return at;
            at = parent;
        }
        return 0;
    }

    // Places every overlay window directly above the active frame, each
    // with its input window right above it; without an active frame,
    // leaves them where they are.
    void restack() {
        if (windows.empty()) return;
        XConnection::Trap trap(*connection); // the frame may go at any moment
        const ::Window frame = activeFrame();
        if (!frame || connection->owns(frame)) return;
        for (const Pair& pair : windows)
            stackAbove(pair, frame);
        trap.sync();
    }

    // Where a window first appears: above the active frame, or on top when
    // the desktop names no active window.
    void place(const Pair& pair) {
        windows.push_back(pair);
        XMapWindow(x, pair.drawn);
        XMapWindow(x, pair.input);
        XConnection::Trap trap(*connection);
        const ::Window frame = activeFrame();
        if (frame && !connection->owns(frame)) {
            stackAbove(pair, frame);
        } else {
            XRaiseWindow(x, pair.drawn);
            XRaiseWindow(x, pair.input);
        }
        trap.sync();
    }
    void remove(::Window drawn) {
        std::erase_if(windows, [drawn](const Pair& p) { return p.drawn == drawn; });
    }

    void stackAbove(const Pair& pair, ::Window sibling) {
        XWindowChanges changes{};
        changes.sibling = sibling;
        changes.stack_mode = Above;
        XConfigureWindow(x, pair.drawn, CWSibling | CWStackMode, &changes);
        changes.sibling = pair.drawn;
        XConfigureWindow(x, pair.input, CWSibling | CWStackMode, &changes);
    }

    void followGnome() {
        if (gnome) return;
        gnome = gnomeInterfaceSettings();
        if (!gnome) return;
        gnomeHandler = g_signal_connect(gnome, "changed::color-scheme",
                                        G_CALLBACK(+[](GSettings*, const char*, gpointer desk) {
                                            static_cast<Desk*>(desk)->readLook();
                                        }),
                                        this);
    }
    void stopFollowingGnome() {
        if (!gnome) return;
        g_signal_handler_disconnect(gnome, gnomeHandler);
        g_object_unref(gnome);
        gnome = nullptr;
    }
    bool gnomePrefersDark() const {
        if (!gnome) return false;
        gchar* scheme = g_settings_get_string(gnome, "color-scheme");
        const bool dark = scheme && std::string_view(scheme) == "prefer-dark";
        g_free(scheme);
        return dark;
    }

    // The light or dark look: dark when GNOME's colour scheme prefers dark
    // or the settings manager's theme is a dark one. The manager's window
    // and GNOME's setting are watched for changes.
    void readLook() {
        XConnection::Trap trap(*connection); // the manager may quit meanwhile
        const ::Window owner = XGetSelectionOwner(x, selectionAtom);
        if (owner != settingsOwner) {
            if (settingsOwner) connection->unroute(settingsOwner);
            settingsOwner = owner;
            if (owner) {
                XSelectInput(x, owner, PropertyChangeMask | StructureNotifyMask);
                std::weak_ptr<char> weak = alive;
                connection->route(owner, [this, weak](const XEvent& e) {
                    if (!weak.lock()) return;
                    if (e.type == DestroyNotify || e.type == PropertyNotify) readLook();
                });
            }
        }
        XSettings::Settings settings;
        if (owner) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(x, owner, settingsAtom, 0, 65536, False, AnyPropertyType, &type,
                                   &format, &count, &after, &data) == Success &&
                data && format == 8)
                settings =
                    XSettings::parse(std::string_view(reinterpret_cast<const char*>(data), count));
            if (data) XFree(data);
        }
        if (trap.sync() != 0) settings.clear();
        appearance = XSettings::prefersDark(settings) || gnomePrefersDark()
                         ? X11OverlayWindows::darkAppearance()
                         : X11OverlayWindows::defaultAppearance();
    }
};

namespace {

class X11Window final : public OverlayWindows::Window {
public:
    X11Window(std::shared_ptr<XConnection> connection, const PangoFonts& fonts,
              std::shared_ptr<X11OverlayWindows::Desk> desk, const Display& display,
              const OverlayWindowStyle& style)
        : connection_(std::move(connection)), fonts_(fonts), desk_(std::move(desk)),
          x_(connection_->display()), frame_(display.frame), ignoresMouse_(style.ignoresMouse) {
        width_ = std::max(1, int(std::lround(display.screenFrame.width)));
        height_ = std::max(1, int(std::lround(display.screenFrame.height)));
        screenFrame_ = display.screenFrame;

        // The clicks go to an input-only window of the same size right above
        // the drawing: a window takes input only inside its bounding shape,
        // which is the drawn pixels, while the hit areas reach past the
        // plates. It takes the mouse only over a word, so its pointing hand
        // shows exactly there.
        XSetWindowAttributes catcher{};
        catcher.override_redirect = True;
        catcher.event_mask = ButtonPressMask;
        input_ =
            XCreateWindow(x_, connection_->root(), int(std::lround(screenFrame_.x)),
                          int(std::lround(screenFrame_.y)), unsigned(width_), unsigned(height_), 0,
                          0, InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &catcher);
        XStoreName(x_, input_, "Tesk overlay input");
        XShapeCombineRectangles(x_, input_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        cursor_ = XCreateFontCursor(x_, XC_hand2);
        XDefineCursor(x_, input_, cursor_);

        mask_ = XCreatePixmap(x_, connection_->root(), unsigned(width_), unsigned(height_), 1);
        // The shape is drawn here with 8 bits a pixel (where Cairo is fast),
        // packed into bits and sent in one piece: many small fills on a
        // server-side bitmap would each be a round of uploads.
        maskSurface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, width_, height_);
        bitsPerRow_ = (std::size_t(width_) + 31) / 32;
        bits_.assign(bitsPerRow_ * std::size_t(height_), 0);
        maskImage_ = XCreateImage(x_, DefaultVisual(x_, connection_->screen()), 1, ZPixmap, 0,
                                  reinterpret_cast<char*>(bits_.data()), unsigned(width_),
                                  unsigned(height_), 32, int(bitsPerRow_ * 4));
        if (maskImage_) {
            // Native 32-bit words, first pixel in the lowest bit.
            maskImage_->byte_order = isLittleEndian() ? LSBFirst : MSBFirst;
            maskImage_->bitmap_bit_order = LSBFirst;
            maskImage_->bitmap_unit = 32;
        }
        maskGc_ = XCreateGC(x_, mask_, 0, nullptr);
        mask_cr_ = cairo_create(maskSurface_);

        createDrawing();
        connection_->route(input_, [this](const XEvent& event) { handle(event); });
        connection_->flush();
    }

    ~X11Window() override {
        destroyDrawing();
        connection_->unroute(input_);
        cairo_destroy(mask_cr_);
        if (maskImage_) {
            maskImage_->data = nullptr; // the bits belong to bits_
            XDestroyImage(maskImage_);
        }
        XFreeGC(x_, maskGc_);
        cairo_surface_destroy(maskSurface_);
        XFreePixmap(x_, mask_);
        XDestroyWindow(x_, input_);
        XFreeCursor(x_, cursor_);
        connection_->flush();
    }

    Rect frame() const override { return frame_; }

    // Draws and reshapes in place: the window keeps its place in the
    // stacking order (see Desk).
    void show(const DisplayList& list) override {
        // A compositor came or went since the drawing window was made.
        if (desk_->composited != alpha_) {
            destroyDrawing();
            createDrawing();
            if (mapped_) {
                desk_->windows.push_back({window_, input_});
                XWindowChanges changes{};
                changes.sibling = input_;
                changes.stack_mode = Below;
                XConfigureWindow(x_, window_, CWSibling | CWStackMode, &changes);
                XMapWindow(x_, window_);
            }
        }
        render(list);
        inputAreas_.clear();
        for (const Rect& r : list.hitAreas) {
            // The pixels whose coordinates lie within the area, edges
            // included, as the view's own hit test counts them.
            const double x0 = std::ceil(r.minX()), y0 = std::ceil(r.minY());
            const double x1 = std::floor(r.maxX()) + 1, y1 = std::floor(r.maxY()) + 1;
            const Box b =
                Box{int(std::max(x0, -1.0)), int(std::max(y0, -1.0)),
                    int(std::min(x1, double(width_) + 1)), int(std::min(y1, double(height_) + 1))}
                    .clipped(width_, height_);
            if (!b.empty())
                inputAreas_.push_back(XRectangle{short(b.x0), short(b.y0),
                                                 static_cast<unsigned short>(b.x1 - b.x0),
                                                 static_cast<unsigned short>(b.y1 - b.y0)});
        }
        applyShapes();
        copy(drawn_);
        connection_->setShowing(window_, mapped_ && !list.empty());
        connection_->flush();
    }

    bool ignoresMouse() const override { return ignoresMouse_; }
    void setIgnoresMouse(bool ignores) override {
        if (ignores == ignoresMouse_) return;
        ignoresMouse_ = ignores;
        applyShapes();
        connection_->flush();
    }

    void orderFront() override {
        if (!mapped_) desk_->place({window_, input_});
        mapped_ = true;
        connection_->flush();
    }
    void orderOut() override {
        XUnmapWindow(x_, input_);
        XUnmapWindow(x_, window_);
        desk_->remove(window_);
        connection_->setShowing(window_, false);
        mapped_ = false;
        connection_->flush();
    }

    Appearance appearance() const override { return desk_->appearance; }

    cairo_device_t* device() const { return cairo_surface_get_device(canvasSurface_); }
    bool hasAlpha() const { return alpha_; }

    void onMouseDown(std::function<void(Point)> handler) override {
        mouseDown_ = std::move(handler);
    }

private:
    // The window that shows the drawing and the canvas it is copied from.
    // Under a compositor the window has an alpha channel and everything
    // fades at its own strength; without one it has the screen's own
    // visual.
    void createDrawing() {
        const int screen = connection_->screen();
        alpha_ = desk_->composited;
        Visual* visual = alpha_ ? desk_->argbVisual : DefaultVisual(x_, screen);
        const unsigned depth = alpha_ ? 32u : unsigned(DefaultDepth(x_, screen));

        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = None;
        attributes.border_pixel = 0;
        attributes.event_mask = ExposureMask;
        unsigned long valueMask = CWOverrideRedirect | CWBackPixmap | CWBorderPixel | CWEventMask;
        if (alpha_) {
            // A visual other than the root's needs a colormap of its own.
            colormap_ = XCreateColormap(x_, connection_->root(), visual, AllocNone);
            attributes.colormap = colormap_;
            valueMask |= CWColormap;
        }
        window_ = XCreateWindow(x_, connection_->root(), int(std::lround(screenFrame_.x)),
                                int(std::lround(screenFrame_.y)), unsigned(width_),
                                unsigned(height_), 0, alpha_ ? 32 : CopyFromParent, InputOutput,
                                visual, valueMask, &attributes);
        XStoreName(x_, window_, "Tesk overlay");
        // Nothing shown until there is something to draw; clicks never go
        // to the drawing.
        XShapeCombineRectangles(x_, window_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        XShapeCombineRectangles(x_, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);

        canvas_ = XCreatePixmap(x_, window_, unsigned(width_), unsigned(height_), depth);
        canvasSurface_ = cairo_xlib_surface_create(x_, canvas_, visual, width_, height_);
        canvas_cr_ = cairo_create(canvasSurface_);
        // A new pixmap holds whatever memory it got.
        clear(Box{0, 0, width_, height_});
        gc_ = XCreateGC(x_, canvas_, 0, nullptr);
        connection_->route(window_, [this](const XEvent& event) { handle(event); });
    }

    void destroyDrawing() {
        desk_->remove(window_);
        connection_->setShowing(window_, false);
        connection_->unroute(window_);
        // Laid out for the old canvas.
        dropLayouts();
        cairo_destroy(canvas_cr_);
        cairo_surface_destroy(canvasSurface_);
        XFreeGC(x_, gc_);
        XFreePixmap(x_, canvas_);
        XDestroyWindow(x_, window_);
        if (colormap_) XFreeColormap(x_, colormap_);
        colormap_ = 0;
    }

    void handle(const XEvent& event) {
        if (event.type == Expose) {
            const auto& e = event.xexpose;
            copy(Box{e.x, e.y, e.x + e.width, e.y + e.height});
            XFlush(x_);
        } else if (event.type == ButtonPress && event.xbutton.button == Button1 && mouseDown_) {
            // To the window's own coordinates: origin at the bottom-left.
            auto handler = mouseDown_;
            handler(Point{double(event.xbutton.x), double(height_ - event.xbutton.y)});
        }
    }

    // Draws the list into the canvas and its shape into the mask.
    void render(const DisplayList& list) {
        // Clear what the last pass drew into the mask.
        cairo_surface_flush(maskSurface_);
        unsigned char* alpha = cairo_image_surface_get_data(maskSurface_);
        const int stride = cairo_image_surface_get_stride(maskSurface_);
        for (int y = drawn_.y0; y < drawn_.y1; ++y)
            std::fill(alpha + std::ptrdiff_t(y) * stride + drawn_.x0,
                      alpha + std::ptrdiff_t(y) * stride + drawn_.x1, 0);
        cairo_surface_mark_dirty(maskSurface_);
        cairo_set_source_rgb(mask_cr_, 0, 0, 0);
        // And clear the canvas there, so that nothing of an earlier pass
        // shows through.
        clear(drawn_);

        struct Drawn {
            Box box;
            Colour colour;
        };
        std::vector<Drawn> plates;
        // The colour under a point: the last plate drawn there, if any.
        auto under = [&](double x, double y) -> const Colour* {
            for (auto it = plates.rbegin(); it != plates.rend(); ++it)
                if (x >= it->box.x0 && x < it->box.x1 && y >= it->box.y0 && y < it->box.y1)
                    return &it->colour;
            return nullptr;
        };

        Box drawn;
        for (const auto& item : list.items) {
            std::visit(
                Visitor{
                    [&](const DisplayList::Plate& p) {
                        const Box b = Box::around(p.rect);
                        if (b.empty()) return;
                        const Colour c = mix(Colour{1, 1, 1, 1}, p.colour, 1);
                        if (alpha_)
                            setSource(canvas_cr_, p.colour, p.opacity);
                        else
                            setSource(canvas_cr_, c);
                        fillBox(canvas_cr_, b);
                        fillBox(mask_cr_, b);
                        plates.push_back({b, c});
                        drawn.add(b);
                    },
                    [&](const DisplayList::Bar& bar) {
                        const Box b = Box::around(bar.rect);
                        if (b.empty()) return;
                        const Colour* base = under(bar.rect.midX(), bar.rect.midY());
                        if (alpha_)
                            setSource(canvas_cr_, bar.colour, bar.opacity);
                        else
                            setSource(canvas_cr_, base ? mix(*base, bar.colour, bar.opacity)
                                                       : mix(Colour{1, 1, 1, 1}, bar.colour, 1));
                        roundedRect(canvas_cr_, bar.rect, bar.radius);
                        cairo_fill(canvas_cr_);
                        fillBox(mask_cr_, b);
                        drawn.add(b);
                    },
                    [&](const DisplayList::Text& t) {
                        if (t.text.empty()) return;
                        PangoRectangle ink, logical;
                        pango_layout_get_pixel_extents(layout(t, true), &ink, &logical);
                        const Box box{int(std::floor(t.origin.x)) + std::min(ink.x, logical.x),
                                      int(std::floor(t.origin.y)) + std::min(ink.y, logical.y),
                                      int(std::ceil(t.origin.x)) +
                                          std::max(ink.x + ink.width, logical.x + logical.width),
                                      int(std::ceil(t.origin.y)) +
                                          std::max(ink.y + ink.height, logical.y + logical.height)};
                        // On a plate the letters blend with it; elsewhere
                        // only whole pixels can be shown, unless the
                        // compositor blends them.
                        const Colour* base = under(t.origin.x + logical.width / 2.0,
                                                   t.origin.y + logical.height / 2.0);
                        PangoLayout* l = layout(t, alpha_ || base != nullptr);
                        if (alpha_)
                            setSource(canvas_cr_, t.colour, t.opacity);
                        else
                            setSource(canvas_cr_, base ? mix(*base, t.colour, t.opacity)
                                                       : mix(t.colour, t.colour, 1));
                        cairo_move_to(canvas_cr_, t.origin.x, t.origin.y);
                        pango_cairo_show_layout(canvas_cr_, l);
                        cairo_move_to(mask_cr_, t.origin.x, t.origin.y);
                        pango_cairo_show_layout(mask_cr_, l);
                        drawn.add(box);
                    },
                },
                item);
        }
        cairo_surface_flush(canvasSurface_);
        const Box previous = drawn_;
        drawn_ = drawn.clipped(width_, height_);
        sendMask(previous);
    }

    PangoLayout* layout(const DisplayList::Text& t, bool smooth) {
        std::string key = PangoFonts::key(t.text, t.font);
        key.push_back(smooth ? 's' : 'h');
        if (auto it = layouts_.find(key); it != layouts_.end()) return it->second;
        if (layouts_.size() >= maxLayouts) dropLayouts();
        PangoLayout* l = layoutFor(canvas_cr_, smooth);
        PangoFontDescription* d = fonts_.description(t.font);
        pango_layout_set_font_description(l, d);
        pango_font_description_free(d);
        pango_layout_set_text(l, t.text.data(), int(t.text.size()));
        layouts_.emplace(std::move(key), l);
        return l;
    }

    void dropLayouts() {
        for (auto& [key, l] : layouts_)
            g_object_unref(l);
        layouts_.clear();
    }

    static constexpr std::size_t maxLayouts = 2048;

    static bool isLittleEndian() {
        const std::uint32_t one = 1;
        unsigned char first = 0;
        std::memcpy(&first, &one, 1);
        return first == 1;
    }

    // Clears an area of the canvas: transparent with an alpha channel, else
    // the window background, so that the soft edges of letters that stand
    // out of their plate blend with a known colour.
    void clear(const Box& b) {
        if (alpha_) {
            cairo_save(canvas_cr_);
            cairo_set_operator(canvas_cr_, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(canvas_cr_, 0, 0, 0, 0);
            fillBox(canvas_cr_, b);
            cairo_restore(canvas_cr_);
        } else {
            setSource(canvas_cr_, desk_->appearance.windowBackground.value_or(Colour{1, 1, 1, 1}));
            fillBox(canvas_cr_, b);
        }
    }

    // Eight mask pixels as eight bits, the first in the lowest: a pixel
    // counts when its top bit is set (half covered or more) or, with
    // `anyCoverage`, when it is not zero. Little-endian machines only.
    static unsigned packEight(const unsigned char* pixels, bool anyCoverage) {
        constexpr std::uint64_t high = 0x8080808080808080u, low = 0x7F7F7F7F7F7F7F7Fu;
        std::uint64_t v = 0;
        std::memcpy(&v, pixels, 8);
        if (anyCoverage) v |= (v & low) + low; // the top bit of every byte not zero
        // Each byte's top bit, gathered into the top byte in pixel order.
        return unsigned((((v & high) >> 7) * 0x0102040810204080u) >> 56);
    }

    // Packs the mask's pixels that count as drawn into bits and sends the
    // rows that changed since `previous` to the server's bitmap. Without an
    // alpha channel a pixel counts when at least half covered; with one,
    // every touched pixel counts, and the soft edges show.
    void sendMask(const Box& previous) {
        cairo_surface_flush(maskSurface_);
        const unsigned char* alpha = cairo_image_surface_get_data(maskSurface_);
        const int stride = cairo_image_surface_get_stride(maskSurface_);
        Box rows = previous;
        rows.add(drawn_);
        rows = rows.clipped(width_, height_);
        if (rows.empty() || !maskImage_) return;
        const unsigned char least = alpha_ ? 1 : 128;
        for (int y = rows.y0; y < rows.y1; ++y) {
            std::uint32_t* out = bits_.data() + std::size_t(y) * bitsPerRow_;
            std::fill(out, out + bitsPerRow_, 0u);
            if (y < drawn_.y0 || y >= drawn_.y1) continue;
            const unsigned char* in = alpha + std::ptrdiff_t(y) * stride;
            int x = drawn_.x0;
            if (isLittleEndian()) {
                // Eight pixels at a time, from a multiple of eight: the mask
                // is clear outside the drawn box, so the extra pixels read
                // before it count as not drawn.
                for (x &= ~7; x + 8 <= drawn_.x1; x += 8)
                    out[x / 32] |= std::uint32_t(packEight(in + x, alpha_)) << (x % 32);
            }
            for (; x < drawn_.x1; ++x)
                if (in[x] >= least) out[x / 32] |= std::uint32_t(1) << (x % 32);
        }
        XPutImage(x_, mask_, maskGc_, maskImage_, 0, rows.y0, 0, rows.y0, unsigned(width_),
                  unsigned(rows.y1 - rows.y0));
    }

    static void fillBox(cairo_t* cr, const Box& b) {
        cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
        cairo_fill(cr);
    }

    static void roundedRect(cairo_t* cr, const Rect& r, double radius) {
        const double k = std::clamp(radius, 0.0, std::min(r.width, r.height) / 2);
        cairo_new_sub_path(cr);
        cairo_arc(cr, r.maxX() - k, r.minY() + k, k, -M_PI / 2, 0);
        cairo_arc(cr, r.maxX() - k, r.maxY() - k, k, 0, M_PI / 2);
        cairo_arc(cr, r.minX() + k, r.maxY() - k, k, M_PI / 2, M_PI);
        cairo_arc(cr, r.minX() + k, r.minY() + k, k, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }

    void applyShapes() {
        XShapeCombineMask(x_, window_, ShapeBounding, 0, 0, mask_, ShapeSet);
        if (ignoresMouse_)
            XShapeCombineRectangles(x_, input_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        else
            XShapeCombineRectangles(x_, input_, ShapeInput, 0, 0, inputAreas_.data(),
                                    int(inputAreas_.size()), ShapeSet, Unsorted);
    }

    void copy(const Box& area) {
        const Box b = area.clipped(width_, height_);
        if (b.empty() || !mapped_) return;
        XCopyArea(x_, canvas_, window_, gc_, b.x0, b.y0, unsigned(b.x1 - b.x0),
                  unsigned(b.y1 - b.y0), b.x0, b.y0);
    }

    std::shared_ptr<XConnection> connection_;
    const PangoFonts& fonts_;
    std::shared_ptr<X11OverlayWindows::Desk> desk_;
    ::Display* x_;
    Rect frame_;
    Rect screenFrame_;
    bool ignoresMouse_;
    bool alpha_ = false;
    ::Colormap colormap_ = 0;
    bool mapped_ = false;
    int width_ = 1, height_ = 1;
    ::Window window_ = 0;
    ::Window input_ = 0;
    ::Cursor cursor_ = 0;
    ::Pixmap canvas_ = 0, mask_ = 0;
    ::GC gc_ = nullptr;
    ::GC maskGc_ = nullptr;
    ::XImage* maskImage_ = nullptr;
    std::vector<std::uint32_t> bits_;
    std::size_t bitsPerRow_ = 1;
    cairo_surface_t* canvasSurface_ = nullptr;
    cairo_surface_t* maskSurface_ = nullptr;
    cairo_t* canvas_cr_ = nullptr;
    cairo_t* mask_cr_ = nullptr;
    // Laid-out strings by font and text, smooth or sharp: the same words
    // are drawn up to 60 times a second while they fade in.
    std::unordered_map<std::string, PangoLayout*> layouts_;
    Box drawn_;
    std::vector<XRectangle> inputAreas_;
    std::function<void(Point)> mouseDown_;
};

} // namespace

X11OverlayWindows::X11OverlayWindows(std::shared_ptr<XConnection> connection,
                                     const PangoFonts& fonts, Appearance appearance)
    : connection_(std::move(connection)), fonts_(fonts),
      desk_(std::make_shared<Desk>(connection_, appearance)) {
    std::weak_ptr<Desk> weak = desk_;
    rootListener_ = connection_->listenRoot(
        PropertyChangeMask | SubstructureNotifyMask | StructureNotifyMask, [weak](const XEvent& e) {
            if (auto desk = weak.lock()) desk->handleRoot(e);
        });
}

X11OverlayWindows::~X11OverlayWindows() {
    connection_->unlisten(rootListener_);
    if (desk_->settingsOwner) {
        connection_->unroute(desk_->settingsOwner);
        XConnection::Trap trap(*connection_); // the manager may be gone
        XSelectInput(connection_->display(), desk_->settingsOwner, NoEventMask);
    }
}

Appearance X11OverlayWindows::defaultAppearance() {
    return {false, Colour::fromBytes(0xF6, 0xF5, 0xF4), Colour::fromBytes(0x2E, 0x34, 0x36)};
}

Appearance X11OverlayWindows::darkAppearance() {
    return {true, Colour::fromBytes(0x35, 0x35, 0x35), Colour::fromBytes(0xEE, 0xEE, 0xEC)};
}

void X11OverlayWindows::setAppearance(const Appearance& appearance) {
    desk_->followsDesktop = false;
    desk_->stopFollowingGnome();
    desk_->appearance = appearance;
}

void X11OverlayWindows::followDesktopLook() {
    desk_->followsDesktop = true;
    desk_->followGnome();
    desk_->readLook();
}

std::unique_ptr<OverlayWindows::Window> X11OverlayWindows::create(const Display& display,
                                                                  const OverlayWindowStyle& style) {
    auto window = std::make_unique<X11Window>(connection_, fonts_, desk_, display, style);
    if (!deviceKept_) {
        if (cairo_device_t* device = window->device()) {
            // Cairo keeps state per display; it lets go of it before the
            // display closes.
            deviceKept_ = true;
            cairo_device_reference(device);
            connection_->atClose([device] {
                cairo_device_finish(device);
                cairo_device_destroy(device);
            });
        }
    }
    return window;
}

} // namespace tesk::platform::linuxdesktop
