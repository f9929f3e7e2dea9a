// The screen side as a user sees it, on a private desktop (run through
// desktop.sh): a GTK window of our own is read through AT-SPI and its words
// are drawn by the X11 overlay, then the screen is checked pixel by pixel.
// The Chinese must be drawn at the size of the English it covers, and a
// menu the application opens over a drawn word must stay on top of it.

#include "language/Glossary.h"
#include "overlay/Overlay.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/overlay/PangoFonts.h"
#include "platform/linux/overlay/X11OverlayWindows.h"
#include "platform/linux/overlay/X11Pointer.h"
#include "platform/linux/overlay/XConnection.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimLoop.h"
#include "screen/Scanner.h"
#include "tests/linux/TestProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// After the others: Xlib defines plain macros such as None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tesk::test {
namespace {

using nlohmann::json;
using namespace platform;
using namespace platform::linuxdesktop;

const char* testApp() {
    const char* path = std::getenv("TESK_A11Y_TESTAPP");
    return path ? path : "tesk-a11y-testapp";
}

// The screen as it is now, read once, with the rows of a rectangle that
// hold dark (text) pixels.
class Screenshot {
public:
    Screenshot(::Display* x, int width, int height)
        : image_(XGetImage(x, DefaultRootWindow(x), 0, 0, unsigned(width), unsigned(height),
                           AllPlanes, ZPixmap)) {}
    ~Screenshot() {
        if (image_) XDestroyImage(image_);
    }
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    struct Rgb {
        int r = -1, g = -1, b = -1;
    };
    Rgb at(int x, int y) const {
        if (!image_ || x < 0 || y < 0 || x >= image_->width || y >= image_->height) return {};
        const unsigned long p = XGetPixel(image_, x, y);
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    // Writes the picture as a PPM file into the folder TESK_SCREENSHOTS
    // names, if any, for a person to look at.
    void keep(const std::string& name) const {
        const char* folder = std::getenv("TESK_SCREENSHOTS");
        if (!folder || !image_) return;
        std::FILE* f = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
        if (!f) return;
        std::fprintf(f, "P6\n%d %d\n255\n", image_->width, image_->height);
        for (int y = 0; y < image_->height; ++y)
            for (int x = 0; x < image_->width; ++x) {
                const Rgb p = at(x, y);
                const unsigned char rgb[3] = {static_cast<unsigned char>(p.r),
                                              static_cast<unsigned char>(p.g),
                                              static_cast<unsigned char>(p.b)};
                std::fwrite(rgb, 1, 3, f);
            }
        std::fclose(f);
    }
    // The height from the first to the last row of `r` with a dark pixel.
    int inkHeight(const Rect& r) const {
        int first = -1, last = -1;
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
                const Rgb p = at(x, y);
                if (p.r >= 0 && p.r + p.g + p.b < 300) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
            }
        return first < 0 ? 0 : last - first + 1;
    }

private:
    XImage* image_;
};

class LinuxScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        a11y_ = AtspiAccessibility::create().release();
        if (!a11y_) return;
        if (!a11y_->trusted()) a11y_->askForTrust();
        app_ = TestProcess::start({testApp()}).release();
        if (!app_ || !app_->readLine(std::chrono::seconds(20))) return;
        // In front, with its tree on the bus.
        for (int i = 0; i < 200 && !ready_; ++i) {
            auto front = a11y_->frontmostApplication();
            ready_ = front && front->pid == app_->pid() &&
                     a11y_->application(front->pid)->focusedWindow() != nullptr;
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
        delete a11y_;
        a11y_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(a11y_, nullptr) << "no X display (run through desktop.sh)";
        ASSERT_TRUE(ready_) << "the test window did not come up in front";
        probe = XOpenDisplay(nullptr);
        ASSERT_NE(probe, nullptr);
        XWindowAttributes a;
        XGetWindowAttributes(probe, DefaultRootWindow(probe), &a);
        width = a.width;
        height = a.height;
        displays.set({sim::SimDisplays::make(1, {0, 0, double(width), double(height)}, 1, true,
                                             double(height))});
        connection = XConnection::open(loop);
        ASSERT_NE(connection, nullptr);
        windows = std::make_unique<X11OverlayWindows>(connection, fonts);
        pointer = std::make_unique<X11Pointer>(connection, loop, displays);
        overlay = Overlay::create({loop, displays, *windows, *pointer, fonts});

        // The title's "garden", 24 points bold, as the scanner reads it.
        Entry garden;
        garden.en = "garden";
        garden.zh = "花园";
        garden.py = "huāyuán";
        garden.yue = "花園";
        garden.jy = "faa1jyun4";
        Glossary glossary({garden});
        glossary.setWords({}, {}, true);
        Scanner scanner(*a11y_);
        for (const Found& f : scanner.scan(glossary))
            if (f.entry.en == "garden" && (!word || f.rect.y < word->rect.y)) word = f;
        ASSERT_TRUE(word) << "the title's word was not found";
    }
    void TearDown() override {
        overlay.reset();
        pointer.reset();
        windows.reset();
        connection.reset();
        if (probe) XCloseDisplay(probe);
    }

    void settle(double seconds = 1) {
        for (int i = 0; i < 4; ++i) {
            loop.advance(seconds / 4);
            loop.runUntilIdle();
            XSync(connection->display(), False);
            connection->pump();
            loop.runUntilIdle();
            XSync(probe, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    void show(const Colour& plate) {
        overlay->show({*word}, Lang::mandarin(), false, false,
                      [plate](const Rect&) { return std::optional<Colour>(plate); });
        settle();
    }

    static inline AtspiAccessibility* a11y_ = nullptr;
    static inline TestProcess* app_ = nullptr;
    static inline bool ready_ = false;

    ::Display* probe = nullptr;
    int width = 0, height = 0;
    sim::SimLoop loop;
    sim::SimDisplays displays;
    PangoFonts fonts;
    std::shared_ptr<XConnection> connection;
    std::unique_ptr<X11OverlayWindows> windows;
    std::unique_ptr<X11Pointer> pointer;
    std::shared_ptr<Overlay> overlay;
    std::optional<Found> word;
};

// A 24-point title is 32 pixels on this 96 dpi screen; the characters drawn
// over it must be as tall as its letters reach (taken as 24 pixels they
// would be three quarters of that).
TEST_F(LinuxScreenTest, CharactersAreDrawnAtTheSizeOfTheEnglishWord) {
    EXPECT_EQ(word->style.size, 32.0);
    int english = 0;
    {
        Screenshot before(probe, width, height);
        english = before.inkHeight(word->rect);
    }
    ASSERT_GT(english, 20);

    show(Colour{1, 1, 1, 1});
    Screenshot after(probe, width, height);
    after.keep("size");
    // The plate covers the English word; what is dark on it is the Chinese.
    EXPECT_EQ(after.at(int(word->rect.minX()), int(word->rect.minY()) + 1).g, 255)
        << "the plate is not shown";
    const int chinese = after.inkHeight(word->rect);
    EXPECT_GE(chinese, 0.8 * english) << "English " << english << " px, Chinese " << chinese;
    EXPECT_LE(chinese, 1.1 * english) << "English " << english << " px, Chinese " << chinese;
}

// The words float above the application, but a menu it opens over them
// covers them, also after further drawing passes; once it closes the words
// show again.
TEST_F(LinuxScreenTest, AMenuOpenedOverAWordStaysOnTop) {
    // A point of the plate that no letter covers.
    show(Colour{1, 0, 0, 1});
    int px = -1, py = -1;
    {
        Screenshot plate(probe, width, height);
        for (int y = int(word->rect.minY()); y < int(word->rect.maxY()) && px < 0; ++y)
            for (int x = int(word->rect.minX()); x < int(word->rect.maxX()) && px < 0; ++x)
                if (auto p = plate.at(x, y); p.r == 255 && p.g == 0 && p.b == 0) {
                    px = x;
                    py = y;
                }
    }
    ASSERT_GE(px, 0) << "the plate is not shown";

    ASSERT_TRUE(app_->writeLine("menu"));
    std::optional<Rect> menu;
    for (int i = 0; i < 10 && !menu; ++i) {
        auto line = app_->readLine(std::chrono::seconds(5));
        if (!line) break;
        json j = json::parse(*line, nullptr, false);
        if (j.is_object() && j.contains("menu"))
            menu = Rect{j["menu"][0].get<double>(), j["menu"][1].get<double>(),
                        j["menu"][2].get<double>(), j["menu"][3].get<double>()};
    }
    ASSERT_TRUE(menu) << "the menu did not open";
    ASSERT_TRUE(menu->contains({double(px), double(py)}))
        << "the menu does not cover the word; it lies at " << menu->x << "," << menu->y << " "
        << menu->width << "x" << menu->height;

    // Drawing passes while the menu is open: a new colour each time.
    show(Colour{0, 1, 0, 1});
    show(Colour{0, 0, 1, 1});
    Screenshot withMenu(probe, width, height);
    withMenu.keep("menu");
    auto p = withMenu.at(px, py);
    EXPECT_FALSE(p.r == 0 && p.g == 0 && p.b == 255) << "the plate covers the menu";

    ASSERT_TRUE(app_->writeLine("unmenu"));
    app_->readLine(std::chrono::seconds(5)); // its report
    settle();
    show(Colour{1, 0, 0, 1});
    p = Screenshot(probe, width, height).at(px, py);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 0);
}

} // namespace
} // namespace tesk::test
