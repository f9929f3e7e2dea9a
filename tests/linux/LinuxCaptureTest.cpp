// Pictures and text recognition on a private desktop (run through
// desktop.sh), on applications that expose no text: an xterm, and a window
// that draws its words with Cairo and reports where they are. The words must
// be read with their boxes where they are drawn, and neither a window's
// picture nor a display's picture nor the colour behind a word may ever
// show one of our own plates.

#include "language/Glossary.h"
#include "overlay/Overlay.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/capture/X11Capture.h"
#include "platform/linux/desktop/RandrDisplays.h"
#include "platform/linux/overlay/PangoFonts.h"
#include "platform/linux/overlay/X11OverlayWindows.h"
#include "platform/linux/overlay/X11Pointer.h"
#include "platform/linux/overlay/XConnection.h"
#include "platform/linux/recognition/TesseractRecognition.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimLoop.h"
#include "screen/ScreenColours.h"
#include "tests/linux/TestProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <unistd.h>

// After the others: Xlib defines plain macros such as None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tesk::test {
namespace {

using nlohmann::json;
using namespace platform;
using namespace platform::linuxdesktop;
using namespace std::chrono_literals;

const char* textWindow() {
    const char* path = std::getenv("TESK_TEXT_WINDOW");
    return path ? path : "tesk-text-window";
}

// The window `pid` shows, once it is on screen.
std::optional<CaptureWindow> windowOf(Capture& capture, pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        if (auto content = capture.shareableContent(false, true))
            for (const auto& w : content->windows)
                if (w.pid == pid && w.frame.width > 50) return w;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// A recognised word with its box in root pixels.
struct ReadWord {
    std::string text;
    Rect box;
};

std::vector<std::vector<ReadWord>> readLines(const std::vector<Observation>& observations,
                                             const Rect& frame) {
    std::vector<std::vector<ReadWord>> lines;
    for (const auto& o : observations) {
        if (o.candidates.empty()) continue;
        const auto& t = o.candidates.front();
        EXPECT_GE(t.confidence, 0.0);
        EXPECT_LE(t.confidence, 1.0);
        // What the screen reader would keep.
        if (!(t.confidence > 0.3)) continue;
        std::vector<ReadWord> line;
        for (const auto& p : t.pieces) {
            std::string text;
            for (char16_t c : t.string.substr(std::size_t(p.location), std::size_t(p.length)))
                text.push_back(c < 0x80 ? char(c) : '?');
            line.push_back({text, Rect{frame.x + p.box.x * frame.width,
                                       frame.y + (1 - p.box.maxY()) * frame.height,
                                       p.box.width * frame.width, p.box.height * frame.height}});
        }
        lines.push_back(line);
    }
    return lines;
}

const ReadWord* findWord(const std::vector<std::vector<ReadWord>>& lines, const std::string& text) {
    for (const auto& line : lines)
        for (const auto& w : line)
            if (w.text == text) return &w;
    return nullptr;
}

class LinuxCaptureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        capture_ = new X11Capture();
        recognition_ = new TesseractRecognition();
        app_ = TestProcess::start({textWindow(), "e8f0d8", "Please open the garden gate",
                                   "Every student reads quietly"})
                   .release();
        if (!app_ || app_->readLine(20s) != "ready") return;
        // The window manager has placed it: its words in root coordinates.
        std::this_thread::sleep_for(300ms);
        app_->writeLine("where");
        auto where = app_->readLine(5s);
        if (where) where_ = json::parse(*where);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
        delete recognition_;
        recognition_ = nullptr;
        delete capture_;
        capture_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(capture_->supported())
            << "no X display with Composite (run through desktop.sh)";
        ASSERT_TRUE(where_.contains("words")) << "the text window did not come up";
    }

    static Rect wordBox(const std::string& text) {
        for (const auto& w : where_["words"])
            if (w["text"] == text)
                return Rect{w["x"].get<double>(), w["y"].get<double>(), w["width"].get<double>(),
                            w["height"].get<double>()};
        return {};
    }

    static inline X11Capture* capture_ = nullptr;
    static inline TesseractRecognition* recognition_ = nullptr;
    static inline TestProcess* app_ = nullptr;
    static inline json where_;
};

void expectNear(const Rect& got, const Rect& want, double pixels, const std::string& what) {
    EXPECT_NEAR(got.minX(), want.minX(), pixels) << what;
    EXPECT_NEAR(got.minY(), want.minY(), pixels) << what;
    EXPECT_NEAR(got.maxX(), want.maxX(), pixels) << what;
    EXPECT_NEAR(got.maxY(), want.maxY(), pixels) << what;
}

TEST_F(LinuxCaptureTest, ReadsTheWordsAWindowDrawsWhereItDrawsThem) {
    auto window = windowOf(*capture_, app_->pid());
    ASSERT_TRUE(window);
    auto picture =
        capture_->captureWindow(window->id, int(window->frame.width), int(window->frame.height));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, int(window->frame.width));
    auto observations = recognition_->recognise(*picture, RecognitionRequest{});
    ASSERT_TRUE(observations);
    auto lines = readLines(*observations, window->frame);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].front().text, "Please");
    EXPECT_EQ(lines[1].front().text, "Every");
    for (const auto& w : where_["words"]) {
        std::string text = w["text"];
        const ReadWord* read = findWord(lines, text);
        ASSERT_TRUE(read) << text << " was not read";
        expectNear(read->box, wordBox(text), 3, text);
    }

    // A picture without text reads as nothing; an empty picture or another
    // language than English is a failure.
    auto blank = recognition_->recognise(Picture(300, 100, Colour{1, 1, 1, 1}), {});
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->empty());
    EXPECT_FALSE(recognition_->recognise(Picture{}, {}));
    RecognitionRequest french;
    french.languages = {"fr-FR"};
    EXPECT_FALSE(recognition_->recognise(*picture, french));

    // A window that is not there gives no picture, and neither does a size
    // that no picture can have.
    EXPECT_FALSE(capture_->captureWindow(0x7FFFFFF, 10, 10));
    EXPECT_FALSE(capture_->captureWindow(window->id, 0, 10));
}

TEST_F(LinuxCaptureTest, ReadsAnXterm) {
    auto xterm = TestProcess::start(
        {"xterm", "-bg", "white", "-fg", "black", "-fa", "DejaVu Sans Mono", "-fs", "14",
         "-geometry", "50x5+150+520", "-e", "sh", "-c",
         "echo Remember to water the garden; echo before the evening news; exec sleep 600"});
    ASSERT_TRUE(xterm);
    auto window = windowOf(*capture_, xterm->pid());
    ASSERT_TRUE(window) << "no xterm window";
    std::shared_ptr<const Picture> picture;
    std::vector<std::vector<ReadWord>> lines;
    for (int i = 0; i < 20 && !findWord(lines, "news"); ++i) {
        std::this_thread::sleep_for(200ms);
        picture = capture_->captureWindow(window->id, int(window->frame.width),
                                          int(window->frame.height));
        ASSERT_TRUE(picture);
        auto observations = recognition_->recognise(*picture, RecognitionRequest{});
        ASSERT_TRUE(observations);
        lines = readLines(*observations, window->frame);
    }
    ASSERT_GE(lines.size(), 2u);
    if (const char* folder = std::getenv("TESK_SCREENSHOTS")) {
        std::FILE* f = std::fopen((std::string(folder) + "/xterm.ppm").c_str(), "wb");
        std::fprintf(f, "P6\n%d %d\n255\n", picture->width, picture->height);
        for (std::size_t i = 0; i < picture->rgba.size(); i += 4)
            std::fwrite(&picture->rgba[i], 1, 3, f);
        std::fclose(f);
    }
    std::string said;
    for (const auto& line : lines) {
        for (const auto& w : line)
            said += w.text + " ";
        said += "/ ";
    }
    EXPECT_NE(said.find("Remember to water the garden / before the evening news /"),
              std::string::npos)
        << said;

    // Each line's words sit tight on the dark pixels around them in the
    // picture (the terminal's lines touch, so only a few pixels above and
    // below are looked at).
    for (const auto& line : lines) {
        Rect words = line.front().box;
        for (const auto& w : line)
            words =
                Rect{std::min(words.minX(), w.box.minX()), std::min(words.minY(), w.box.minY()),
                     std::max(words.maxX(), w.box.maxX()) - std::min(words.minX(), w.box.minX()),
                     std::max(words.maxY(), w.box.maxY()) - std::min(words.minY(), w.box.minY())};
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        int top = int(words.minY() - window->frame.y) - 2;
        int bottom = int(words.maxY() - window->frame.y) + 2;
        // (Leaving out the window frame's dark border on the left.)
        int first = std::max(int(words.minX() - window->frame.x) - 8, 2);
        int last = int(words.maxX() - window->frame.x) + 8;
        for (int row = std::max(top, 0); row < std::min(bottom, picture->height); ++row)
            for (int column = first; column < std::min(last, picture->width); ++column) {
                auto p = picture->pixel(column, row);
                if (p && p->red < 96 && p->green < 96 && p->blue < 96) {
                    x0 = std::min(x0, column);
                    x1 = std::max(x1, column + 1);
                    y0 = std::min(y0, row);
                    y1 = std::max(y1, row + 1);
                }
            }
        ASSERT_GE(x1, 0);
        expectNear(
            words,
            Rect{window->frame.x + x0, window->frame.y + y0, double(x1 - x0), double(y1 - y0)}, 3,
            line.front().text + "…");
    }
}

// In a Wayland session the X server sees only some windows: no capture
// there, as without a display.
TEST_F(LinuxCaptureTest, NoCaptureUnderWaylandOrWithoutADisplay) {
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    X11Capture wayland;
    unsetenv("WAYLAND_DISPLAY");
    X11Capture nowhere(":99999");
    for (X11Capture* capture : {&wayland, &nowhere}) {
        EXPECT_FALSE(capture->supported());
        EXPECT_FALSE(capture->preflight());
        EXPECT_FALSE(capture->shareableContent(true, true));
        EXPECT_FALSE(capture->captureDisplay(1, {}, 100, 100));
    }
}

// The screen reader finds a window by the frame that accessibility gives
// it (GTK's includes the window manager's frame); the capture's frame for
// the same window must be well within the reader's 40-point match.
TEST_F(LinuxCaptureTest, TheFrameAccessibilityGivesMatchesTheCapturedWindow) {
    const char* testApp = std::getenv("TESK_A11Y_TESTAPP");
    ASSERT_TRUE(testApp);
    auto a11y = AtspiAccessibility::create();
    ASSERT_TRUE(a11y);
    if (!a11y->trusted()) a11y->askForTrust();
    auto app = TestProcess::start({testApp});
    ASSERT_TRUE(app && app->readLine(20s));
    std::optional<Rect> frame;
    for (int i = 0; i < 100 && !frame; ++i) {
        auto front = a11y->frontmostApplication();
        if (front && front->pid == app->pid())
            if (auto focused = a11y->application(front->pid)->focusedWindow())
                frame = focused->frame();
        if (!frame) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(frame) << "the GTK window did not come up in front";
    auto window = windowOf(*capture_, app->pid());
    ASSERT_TRUE(window);
    double distance = std::fabs(window->frame.x - frame->x) +
                      std::fabs(window->frame.y - frame->y) +
                      std::fabs(window->frame.width - frame->width) +
                      std::fabs(window->frame.height - frame->height);
    EXPECT_LT(distance, 4) << "captured " << window->frame.x << "," << window->frame.y << " "
                           << window->frame.width << "x" << window->frame.height
                           << "; accessibility " << frame->x << "," << frame->y << " "
                           << frame->width << "x" << frame->height;
}

// The screen as it is now.
struct Screenshot {
    explicit Screenshot(::Display* x) {
        XWindowAttributes a;
        XGetWindowAttributes(x, DefaultRootWindow(x), &a);
        image = XGetImage(x, DefaultRootWindow(x), 0, 0, unsigned(a.width), unsigned(a.height),
                          AllPlanes, ZPixmap);
    }
    ~Screenshot() {
        if (image) XDestroyImage(image);
    }
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;
    bool red(int x, int y) const {
        unsigned long p = XGetPixel(image, x, y);
        return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 40 && (p & 0xFF) < 40;
    }
    XImage* image = nullptr;
};

bool hasRed(const Picture& picture) {
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        if (picture.rgba[i] > 200 && picture.rgba[i + 1] < 40 && picture.rgba[i + 2] < 40)
            return true;
    return false;
}

TEST_F(LinuxCaptureTest, OurPlatesAreNeverInPicturesNorInTheColourBehindAWord) {
    auto window = windowOf(*capture_, app_->pid());
    ASSERT_TRUE(window);
    auto before =
        capture_->captureWindow(window->id, int(window->frame.width), int(window->frame.height));
    ASSERT_TRUE(before);

    // A red plate of ours over "garden", 8 pixels wider than the word on
    // every side.
    sim::SimLoop loop;
    sim::SimDisplays displays;
    ::Display* probe = XOpenDisplay(nullptr);
    ASSERT_TRUE(probe);
    double width = DisplayWidth(probe, DefaultScreen(probe));
    double height = DisplayHeight(probe, DefaultScreen(probe));
    // The capture names each display as the displays seam does.
    auto content = capture_->shareableContent(false, true);
    ASSERT_TRUE(content && !content->displays.empty());
    const std::uint32_t displayId = content->displays.front().id;
    displays.set({sim::SimDisplays::make(displayId, {0, 0, width, height}, 1, true, height)});
    PangoFonts fonts;
    auto connection = XConnection::open(loop);
    ASSERT_TRUE(connection);
    {
        RandrDisplays monitors(connection);
        ASSERT_FALSE(monitors.list().empty());
        EXPECT_EQ(monitors.list().front().id, displayId);
    }
    auto windows = std::make_unique<X11OverlayWindows>(connection, fonts);
    auto pointer = std::make_unique<X11Pointer>(connection, loop, displays);
    auto overlay = Overlay::create({loop, displays, *windows, *pointer, fonts});
    Rect garden = wordBox("garden");
    Found word;
    word.entry.en = "garden";
    word.entry.zh = "花园";
    word.entry.py = "huāyuán";
    word.rect = Rect{garden.x - 8, garden.y - 8, garden.width + 16, garden.height + 16};
    word.key = Found::keyFor("garden", word.rect);
    word.style = TextStyle{22, false, std::nullopt};
    overlay->show({word}, Lang::mandarin(), false, false, [](const Rect&) {
        return std::optional<Colour>(Colour{1, 0, 0, 1});
    });
    for (int i = 0; i < 4; ++i) {
        loop.advance(0.25);
        loop.runUntilIdle();
        XSync(connection->display(), False);
        connection->pump();
        std::this_thread::sleep_for(50ms);
    }
    XSync(probe, False);

    // The plate is on screen where the colour is sampled: just inside its
    // left and right edges.
    Rect sampled{word.rect.x + 4, word.rect.y + 4, word.rect.width - 8, word.rect.height - 8};
    {
        Screenshot screen(probe);
        ASSERT_TRUE(screen.red(int(sampled.minX() - 3), int(sampled.midY())))
            << "no plate on screen";
        ASSERT_TRUE(screen.red(int(sampled.maxX() + 3), int(sampled.midY())));
    }

    // The window's picture is the same as before the plate came.
    auto after =
        capture_->captureWindow(window->id, int(window->frame.width), int(window->frame.height));
    ASSERT_TRUE(after);
    EXPECT_FALSE(hasRed(*after));
    int changed = 0;
    for (int y = int(word.rect.minY()); y < int(word.rect.maxY()); ++y)
        for (int x = int(word.rect.minX()); x < int(word.rect.maxX()); ++x) {
            int column = x - int(window->frame.x), row = y - int(window->frame.y);
            changed += after->pixel(column, row) != before->pixel(column, row);
        }
    EXPECT_EQ(changed, 0);

    // The display's picture without our windows shows the window there.
    auto display =
        capture_->captureDisplay(displayId, {std::int32_t(getpid())}, int(width), int(height));
    ASSERT_TRUE(display);
    EXPECT_FALSE(hasRed(*display));
    int differ = 0;
    for (int y = int(word.rect.minY()); y < int(word.rect.maxY()); ++y)
        for (int x = int(word.rect.minX()); x < int(word.rect.maxX()); ++x)
            differ += display->pixel(x, y) !=
                      after->pixel(x - int(window->frame.x), y - int(window->frame.y));
    EXPECT_EQ(differ, 0);
    // Without exclusions the plate is what the screen shows.
    auto plain = capture_->captureDisplay(displayId, {}, int(width), int(height));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(hasRed(*plain));

    // The colour behind the word is the window's, never the plate's.
    ScreenColours colours(loop, *capture_, displays, std::int32_t(getpid()));
    colours.refresh();
    loop.runUntilIdle();
    ASSERT_TRUE(colours.image);
    EXPECT_EQ(colours.colour(sampled), Colour::fromBytes(0xe8, 0xf0, 0xd8));

    overlay.reset();
    pointer.reset();
    windows.reset();
    connection.reset();
    XCloseDisplay(probe);
}

} // namespace
} // namespace tesk::test
