// The overlay drawn by the X11 back-end on a real (virtual) X server: the
// plates and letters appear where the view put them, the desktop shows
// through everywhere else, and the window takes the mouse only while the
// pointer rests on a word.

#include "overlay/Overlay.h"
#include "platform/linux/desktop/RandrDisplays.h"
#include "platform/linux/input/X11InputMonitor.h"
#include "platform/linux/overlay/PangoFonts.h"
#include "platform/linux/overlay/X11OverlayWindows.h"
#include "platform/linux/overlay/X11Pointer.h"
#include "platform/linux/overlay/XConnection.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimLoop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

// After the others: Xlib defines plain macros such as None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

namespace tesk {
namespace {

using namespace platform;
using namespace platform::linuxdesktop;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

class LinuxOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        // GNOME's settings, which the look follows, live in memory for this
        // process only (before the first use picks a store).
        g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
        probe = XOpenDisplay(nullptr);
        ASSERT_NE(probe, nullptr);
        root = DefaultRootWindow(probe);
        XWindowAttributes a;
        XGetWindowAttributes(probe, root, &a);
        width = a.width;
        height = a.height;
        // A plain blue desktop, so that what shows through is known.
        XSetWindowBackground(probe, root, 0x0000FF);
        XClearWindow(probe, root);
        XSync(probe, False);

        displays.set({sim::SimDisplays::make(1, {0, 0, double(width), double(height)}, 1, true,
                                             double(height))});
        connection = XConnection::open(loop);
        ASSERT_NE(connection, nullptr);
        fonts = std::make_unique<PangoFonts>();
        windows = std::make_unique<X11OverlayWindows>(connection, *fonts);
        input = X11InputMonitor::create(connection);
        ASSERT_NE(input, nullptr);
        pointer = std::make_unique<X11Pointer>(connection, loop, displays, input.get());
        overlay = Overlay::create({loop, displays, *windows, *pointer, *fonts});
    }
    void TearDown() override {
        overlay.reset();
        pointer.reset();
        input.reset();
        windows.reset();
        connection.reset();
        if (probe) XCloseDisplay(probe);
    }

    void settle(double seconds = 1) {
        loop.advance(seconds);
        loop.runUntilIdle();
        XSync(connection->display(), False);
        XSync(probe, False);
    }
    Rgb pixel(int x, int y) {
        XImage* image = XGetImage(probe, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    int inputRectangles() {
        int count = 0, ordering = 0;
        XRectangle* rects = XShapeGetRectangles(probe, overlayWindow("Tesk overlay input"),
                                                ShapeInput, &count, &ordering);
        if (rects) XFree(rects);
        return count;
    }
    ::Window overlayWindow(const std::string& wanted = "Tesk overlay") {
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(probe, root, &r, &parent, &children, &n);
        ::Window found = 0;
        for (unsigned i = 0; i < n; ++i) {
            char* name = nullptr;
            if (XFetchName(probe, children[i], &name) && name) {
                if (name == wanted) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }

    ::Display* probe = nullptr;
    ::Window root = 0;
    int width = 0, height = 0;
    sim::SimLoop loop;
    sim::SimDisplays displays;
    std::shared_ptr<XConnection> connection;
    std::unique_ptr<PangoFonts> fonts;
    std::unique_ptr<X11OverlayWindows> windows;
    std::unique_ptr<X11InputMonitor> input;
    std::unique_ptr<X11Pointer> pointer;
    std::shared_ptr<Overlay> overlay;

    // The intervals of the repeating timers (the pointer's reading among them).
    std::vector<double> repeating() const {
        std::vector<double> intervals;
        for (auto& t : loop.timers())
            if (t.repeats) intervals.push_back(t.interval);
        return intervals;
    }
    bool reading(double interval) const {
        auto intervals = repeating();
        return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
    }
};

Found computer() {
    Found f;
    f.rect = {200, 300, 90, 24};
    f.entry.en = "computer";
    f.entry.zh = "电脑";
    f.entry.py = "diànnǎo";
    f.key = Found::keyFor("computer", f.rect);
    f.style.size = 18;
    f.style.color = Colour{0, 0, 0, 1};
    f.gaps = Gaps{true, true};
    return f;
}

TEST_F(LinuxOverlayTest, FontsStandInForTheNamedFaces) {
    EXPECT_TRUE(fonts->exists("PingFangSC-Regular"));
    EXPECT_TRUE(fonts->exists("PingFangHK-Semibold"));
    EXPECT_FALSE(fonts->exists("NoSuchFace-Regular"));
    EXPECT_EQ(fonts->face("PingFangSC-Semibold").family, "Noto Sans CJK SC");
    auto size = fonts->measure("电脑", {"PingFangSC-Regular", 20});
    EXPECT_NEAR(size.width, 40, 1);
    EXPECT_GT(size.height, 20);
    EXPECT_GT(fonts->measure("diàn", fonts->systemFont(10, FontWeight::regular)).width, 10);
}

TEST_F(LinuxOverlayTest, PlatesAndLettersShowAndTheDesktopShowsThroughElsewhere) {
    const Colour red{1, 0, 0, 1};
    overlay->show({computer()}, Lang::mandarin(), true, false,
                  [red](const Rect&) { return std::optional<Colour>(red); });
    settle();

    // The plate: one point left of the English word, as high as it.
    auto plate = pixel(200, 301);
    EXPECT_EQ(plate.r, 255);
    EXPECT_EQ(plate.b, 0);
    // Letters darken part of the plate.
    int dark = 0;
    for (int y = 300; y < 324; ++y)
        for (int x = 200; x < 290; x += 2) {
            auto p = pixel(x, y);
            dark += p.r < 128 ? 1 : 0;
        }
    EXPECT_GT(dark, 10);
    // Around it, the blue desktop.
    for (auto [x, y] : {std::pair{50, 50}, {400, 310}, {240, 400}, {width - 5, height - 5}}) {
        auto p = pixel(x, y);
        EXPECT_EQ(p.b, 255) << x << "," << y;
        EXPECT_EQ(p.r, 0) << x << "," << y;
    }

    // Clearing removes everything.
    overlay->clear();
    settle(0.1);
    EXPECT_EQ(pixel(200, 301).b, 255);
}

TEST_F(LinuxOverlayTest, WindowTakesTheMouseOnlyOverAWord) {
    overlay->show({computer()}, Lang::mandarin(), false, false);
    settle();
    ASSERT_NE(overlayWindow(), 0u);
    EXPECT_EQ(inputRectangles(), 0);

    XWarpPointer(probe, None, root, 0, 0, 0, 0, 240, 312);
    XSync(probe, False);
    settle(0.2);
    EXPECT_FALSE(overlay->windows()[0]->ignoresMouseEvents());
    EXPECT_GT(inputRectangles(), 0);

    XWarpPointer(probe, None, root, 0, 0, 0, 0, 600, 600);
    XSync(probe, False);
    settle(0.2);
    EXPECT_TRUE(overlay->windows()[0]->ignoresMouseEvents());
    EXPECT_EQ(inputRectangles(), 0);

    // With no word shown the pointer is not watched at all.
    EXPECT_GT(loop.timerCount(), 0u);
    overlay->show({}, Lang::mandarin(), false, false);
    settle(0.2);
    EXPECT_EQ(loop.timerCount(), 0u);
    overlay->show({computer()}, Lang::mandarin(), false, false);
    settle();
    XWarpPointer(probe, None, root, 0, 0, 0, 0, 240, 312);
    XSync(probe, False);
    settle(0.2);
    EXPECT_FALSE(overlay->windows()[0]->ignoresMouseEvents());
}

// A pointer that rests is read five times a second, not thirty: a warp onto
// the word is still noticed, and the user's own move (a raw input event)
// brings the fast reading back at once.
TEST_F(LinuxOverlayTest, APointerAtRestIsReadSlowlyUntilItMoves) {
    XWarpPointer(probe, None, root, 0, 0, 0, 0, 600, 600);
    XSync(probe, False);
    overlay->show({computer()}, Lang::mandarin(), false, false);
    settle();
    EXPECT_TRUE(reading(X11Pointer::restingInterval));
    EXPECT_FALSE(reading(X11Pointer::pollInterval));

    XWarpPointer(probe, None, root, 0, 0, 0, 0, 240, 312);
    XSync(probe, False);
    settle(0.25);
    EXPECT_FALSE(overlay->windows()[0]->ignoresMouseEvents());
    EXPECT_TRUE(reading(X11Pointer::pollInterval));

    settle();
    ASSERT_TRUE(reading(X11Pointer::restingInterval));
    XTestFakeMotionEvent(probe, -1, 620, 640, CurrentTime);
    // The raw event is on its way: read what arrives, with no time passing
    // for the slow reading to notice the move itself.
    for (int i = 0; i < 100 && !reading(X11Pointer::pollInterval); ++i) {
        XSync(probe, False);
        XSync(connection->display(), False);
        connection->pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(reading(X11Pointer::pollInterval));
}

// A click two points off the plate, in the hit margin, reaches the word: the
// window takes the mouse there and the button press comes to it. Three
// points off, the press goes to the desktop below.
TEST_F(LinuxOverlayTest, AClickInTheHitMarginReachesTheWord) {
    std::vector<std::string> clicked;
    overlay->onClick = [&](const Entry& e) { clicked.push_back(e.en); };
    overlay->show({computer()}, Lang::mandarin(), false, false);
    settle();
    // The plate starts one point left of the word at x = 200.
    auto clickAt = [&](int x, int y) {
        XTestFakeMotionEvent(probe, -1, x, y, CurrentTime);
        XSync(probe, False);
        settle(0.2);
        XTestFakeButtonEvent(probe, 1, True, CurrentTime);
        XTestFakeButtonEvent(probe, 1, False, CurrentTime);
        XSync(probe, False);
        settle(0.2);
    };
    clickAt(197, 312);
    EXPECT_EQ(clicked, (std::vector<std::string>{"computer"}));
    clickAt(196, 312);
    EXPECT_TRUE(overlay->windows()[0]->ignoresMouseEvents());
    clickAt(240, 300 + 24 + 2); // two below the plate's bottom edge
    EXPECT_EQ(clicked, (std::vector<std::string>{"computer", "computer"}));
}

Found word(const std::string& en, const std::string& zh, Rect rect) {
    Found f = computer();
    f.rect = rect;
    f.entry.en = en;
    f.entry.zh = zh;
    f.key = Found::keyFor(en, rect);
    return f;
}

// The screen split into monitors the way a desktop's settings would: each
// one a RandR 1.5 monitor on the one X screen. The first takes Xvfb's output
// (so the output's own monitor goes); the others are monitors of no output.
// The server announces no change of monitors, so the test then names the
// primary output again, which it does announce, as a desktop's layout change
// would be.
class Monitors {
public:
    explicit Monitors(::Display* x) : x_(x), root_(DefaultRootWindow(x)) {}
    ~Monitors() { set({}); }

    void set(const std::vector<Rect>& frames) {
        for (Atom name : names_)
            XRRDeleteMonitor(x_, root_, name);
        names_.clear();
        XRRScreenResources* resources = XRRGetScreenResources(x_, root_);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const bool first = i == 0 && resources && resources->noutput > 0;
            XRRMonitorInfo* m = XRRAllocateMonitor(x_, first ? 1 : 0);
            m->name = XInternAtom(x_, ("TESK-" + std::to_string(i)).c_str(), False);
            m->primary = i == 0;
            m->x = int(frames[i].x);
            m->y = int(frames[i].y);
            m->width = int(frames[i].width);
            m->height = int(frames[i].height);
            m->mwidth = m->width / 4;
            m->mheight = m->height / 4;
            if (first) m->outputs[0] = resources->outputs[0];
            XRRSetMonitor(x_, root_, m);
            names_.push_back(m->name);
            XFree(m);
        }
        if (resources) {
            if (resources->noutput > 0) {
                XRRSetOutputPrimary(x_, root_, 0);
                XRRSetOutputPrimary(x_, root_, resources->outputs[0]);
            }
            XRRFreeScreenResources(resources);
        }
        XSync(x_, False);
    }

private:
    ::Display* x_;
    ::Window root_;
    std::vector<Atom> names_;
};

// Two monitors side by side make two overlay windows, one each, and every
// word is drawn by the window of the monitor it is on, at its place. When
// the monitors change the overlay is rebuilt: one monitor again, one window.
TEST_F(LinuxOverlayTest, EachMonitorHasAWindowDrawingItsOwnWords) {
    overlay.reset();
    pointer.reset();
    Monitors monitors(probe);
    monitors.set({{0, 0, 640, double(height)}, {640, 0, double(width) - 640, double(height)}});
    RandrDisplays randr(connection);
    ASSERT_TRUE(randr.readsMonitors());
    auto list = randr.list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].primary);
    EXPECT_EQ(list[0].screenFrame, (Rect{0, 0, 640, double(height)}));
    EXPECT_EQ(list[1].screenFrame, (Rect{640, 0, double(width) - 640, double(height)}));
    // The window-system frames flip about the primary's height.
    EXPECT_EQ(list[1].frame, (Rect{640, 0, double(width) - 640, double(height)}));
    EXPECT_EQ(randr.primaryHeight(), height);

    pointer = std::make_unique<X11Pointer>(connection, loop, randr);
    overlay = Overlay::create({loop, randr, *windows, *pointer, *fonts});
    const Colour red{1, 0, 0, 1};
    auto showBoth = [&] {
        overlay->show({word("computer", "电脑", {200, 300, 90, 24}),
                       word("window", "窗口", {900, 400, 90, 24})},
                      Lang::mandarin(), false, false,
                      [red](const Rect&) { return std::optional<Colour>(red); });
        settle();
    };
    showBoth();
    ASSERT_EQ(overlay->windows().size(), 2u);

    // Each X window lies over its monitor and its shape holds only the
    // plate of the word on that monitor, in the window's own coordinates.
    struct Placed {
        XWindowAttributes at;
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    };
    auto overlayWindows = [&] {
        std::vector<Placed> out;
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XQueryTree(probe, root, &r, &parent, &children, &n);
        for (unsigned i = 0; i < n; ++i) {
            char* name = nullptr;
            if (!XFetchName(probe, children[i], &name) || !name) continue;
            const bool drawn = std::string(name) == "Tesk overlay";
            XFree(name);
            Placed p;
            if (!drawn || !XGetWindowAttributes(probe, children[i], &p.at) ||
                p.at.map_state != IsViewable)
                continue;
            int count = 0, ordering = 0;
            XRectangle* rects =
                XShapeGetRectangles(probe, children[i], ShapeBounding, &count, &ordering);
            for (int k = 0; k < count; ++k) {
                p.x0 = std::min(p.x0, int(rects[k].x));
                p.y0 = std::min(p.y0, int(rects[k].y));
                p.x1 = std::max(p.x1, rects[k].x + rects[k].width);
                p.y1 = std::max(p.y1, rects[k].y + rects[k].height);
            }
            if (rects) XFree(rects);
            out.push_back(p);
        }
        if (children) XFree(children);
        std::sort(out.begin(), out.end(),
                  [](const Placed& a, const Placed& b) { return a.at.x < b.at.x; });
        return out;
    };
    auto placed = overlayWindows();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].at.x, 0);
    EXPECT_EQ(placed[0].at.width, 640);
    EXPECT_EQ(placed[1].at.x, 640);
    EXPECT_EQ(placed[1].at.width, width - 640);
    // The plates start one point left of their words.
    EXPECT_EQ(placed[0].x0, 199);
    EXPECT_EQ(placed[0].y0, 300);
    EXPECT_LT(placed[0].x1, 640);
    EXPECT_EQ(placed[1].x0, 900 - 640 - 1);
    EXPECT_EQ(placed[1].y0, 400);
    for (auto [x, y] : {std::pair{200, 301}, {900, 401}}) {
        auto p = pixel(x, y);
        EXPECT_EQ(p.r, 255) << x << "," << y;
        EXPECT_EQ(p.b, 0) << x << "," << y;
    }
    EXPECT_EQ(pixel(600, 401).b, 255);

    // One monitor again: one window over the whole screen draws both.
    monitors.set({{0, 0, double(width), double(height)}});
    connection->flush();
    settle(0.1);
    ASSERT_EQ(overlay->windows().size(), 1u);
    showBoth();
    placed = overlayWindows();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].at.width, width);
    EXPECT_EQ(placed[0].x0, 199);
    EXPECT_GE(placed[0].x1, 900);
    EXPECT_EQ(pixel(900, 401).r, 255);
    overlay.reset();
    pointer.reset();
}

// An XSETTINGS blob holding one text setting.
std::string settingsBlob(const std::string& name, const std::string& value) {
    auto card = [](std::string& out, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    auto padded = [](std::string& out, const std::string& s) {
        out += s;
        out.append((4 - s.size() % 4) % 4, '\0');
    };
    std::string out(4, '\0'); // little-endian
    card(out, 1, 4);          // serial
    card(out, 1, 4);          // one setting
    out += char(1);           // a string
    out += '\0';
    card(out, std::uint32_t(name.size()), 2);
    padded(out, name);
    card(out, 0, 4);
    card(out, std::uint32_t(value.size()), 4);
    padded(out, value);
    return out;
}

// The test plays the desktop's settings manager: the theme it announces
// decides the plates' default colour, and a change of theme shows at the
// next drawing pass.
TEST_F(LinuxOverlayTest, PlatesFollowTheDesktopsLightOrDarkTheme) {
    windows->followDesktopLook();
    auto plateColour = [&] {
        overlay->show({computer()}, Lang::mandarin(), false, false);
        settle();
        return pixel(201, 301);
    };
    auto light = plateColour();
    EXPECT_EQ(light.r, 0xF6);
    EXPECT_EQ(light.b, 0xF4);

    const Atom settings = XInternAtom(probe, "_XSETTINGS_SETTINGS", False);
    const Atom selection = XInternAtom(probe, "_XSETTINGS_S0", False);
    ::Window manager = XCreateSimpleWindow(probe, root, -10, -10, 1, 1, 0, 0, 0);
    auto setTheme = [&](const std::string& theme) {
        std::string blob = settingsBlob("Net/ThemeName", theme);
        XChangeProperty(probe, manager, settings, settings, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(blob.data()), int(blob.size()));
        XSync(probe, False);
    };
    setTheme("Adwaita-dark");
    XSetSelectionOwner(probe, selection, manager, CurrentTime);
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = XInternAtom(probe, "MANAGER", False);
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = long(selection);
    announce.xclient.data.l[2] = long(manager);
    XSendEvent(probe, root, False, StructureNotifyMask, &announce);
    XSync(probe, False);
    settle(0.1);
    auto dark = plateColour();
    EXPECT_EQ(dark.r, 0x35);
    EXPECT_EQ(dark.b, 0x35);

    setTheme("Adwaita");
    settle(0.1);
    EXPECT_EQ(plateColour().r, 0xF6);
    XDestroyWindow(probe, manager);
    XSync(probe, False);
}

// GNOME's colour scheme decides as well: "prefer-dark" darkens the plates
// at the next pass, and back at its default the plates are light again.
TEST_F(LinuxOverlayTest, PlatesFollowGnomesColourScheme) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
               : nullptr;
    const bool usable = schema && g_settings_schema_has_key(schema, "color-scheme");
    if (schema) g_settings_schema_unref(schema);
    if (!usable) GTEST_SKIP() << "no GNOME interface schema with a colour scheme";
    GSettings* gnome = g_settings_new("org.gnome.desktop.interface");

    windows->followDesktopLook();
    auto plateColour = [&] {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        overlay->show({computer()}, Lang::mandarin(), false, false);
        settle();
        return pixel(201, 301);
    };
    EXPECT_EQ(plateColour().r, 0xF6);
    g_settings_set_string(gnome, "color-scheme", "prefer-dark");
    EXPECT_EQ(plateColour().r, 0x35);
    g_settings_set_string(gnome, "color-scheme", "prefer-light");
    EXPECT_EQ(plateColour().r, 0xF6);
    g_settings_set_string(gnome, "color-scheme", "prefer-dark");
    EXPECT_EQ(plateColour().r, 0x35);
    g_settings_reset(gnome, "color-scheme");
    EXPECT_EQ(plateColour().r, 0xF6);
    g_object_unref(gnome);
}

// Under a compositing manager (xcompmgr, started here on the private
// display) the windows have an alpha channel: a plate half-way through its
// fade is blended with the desktop below it, where without one it shows at
// full strength. The windows change over at the next pass after a
// compositor comes or goes.
TEST_F(LinuxOverlayTest, UnderACompositorAFadingPlateIsBlendedWithTheDesktop) {
    const Colour red{1, 0, 0, 1};
    auto showHalfFaded = [&] {
        overlay->clear();
        settle(0.1);
        overlay->show({computer()}, Lang::mandarin(), false, false,
                      [red](const Rect&) { return std::optional<Colour>(red); });
        // The word waits 3 stagger steps (300 points down), then fades.
        settle(3 * Overlay::staggerStep + Overlay::fadeIn / 2);
    };
    auto depth = [&] {
        XWindowAttributes a{};
        XGetWindowAttributes(probe, overlayWindow(), &a);
        return a.depth;
    };
    // Without a compositor: full strength half-way through the fade.
    showHalfFaded();
    EXPECT_EQ(pixel(201, 301).r, 255);
    EXPECT_EQ(pixel(201, 301).b, 0);
    EXPECT_EQ(depth(), 24);

    pid_t compositor = 0;
    char program[] = "xcompmgr";
    char* arguments[] = {program, nullptr};
    if (posix_spawnp(&compositor, program, nullptr, nullptr, arguments, environ) != 0)
        GTEST_SKIP() << "no xcompmgr";
    const Atom selection = XInternAtom(probe, "_NET_WM_CM_S0", False);
    for (int i = 0; i < 200 && XGetSelectionOwner(probe, selection) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(XGetSelectionOwner(probe, selection), 0u) << "the compositor did not start";
    XSync(connection->display(), False);
    connection->pump();

    showHalfFaded();
    EXPECT_EQ(depth(), 32);
    // The plate blends with what the compositor shows of the desktop (its
    // own backdrop when the desktop sets no picture), which it paints in its
    // own time: both are read until they agree, for at most two seconds.
    Rgb plate, below;
    auto blended = [&] {
        return std::abs(plate.r - (255 + below.r) / 2) <= 20 &&
               std::abs(plate.g - below.g / 2) <= 20 && std::abs(plate.b - below.b / 2) <= 20;
    };
    for (int i = 0; i < 100; ++i) {
        below = pixel(201, 380);
        plate = pixel(201, 301);
        if (blended()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(blended()) << "plate " << plate.r << "," << plate.g << "," << plate.b << " over "
                           << below.r << "," << below.g << "," << below.b;

    // Fully faded in: the plate's own colour.
    settle(1);
    for (int i = 0; i < 100 && pixel(201, 301).r < 250; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pixel(201, 301).r, 255);
    EXPECT_EQ(pixel(201, 301).b, 0);

    // The compositor goes: back to the screen's own visual.
    kill(compositor, SIGTERM);
    int status = 0;
    waitpid(compositor, &status, 0);
    for (int i = 0; i < 200 && XGetSelectionOwner(probe, selection) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XSync(connection->display(), False);
    connection->pump();
    showHalfFaded();
    EXPECT_EQ(depth(), 24);
    EXPECT_EQ(pixel(201, 301).r, 255);
    EXPECT_EQ(pixel(201, 301).b, 0);
    EXPECT_EQ(pixel(50, 50).b, 255);
}

} // namespace
} // namespace tesk
