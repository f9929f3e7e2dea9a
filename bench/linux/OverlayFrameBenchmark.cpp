// One frame of the overlay on a real X server with 200 words fading in: the
// view's drawing pass with the real fonts, and the X11 back-end rendering
// the display list (Cairo and Pango into the canvas, the shape, the copy to
// the window) until the server has done it all. On a private Xvfb desktop;
// started without one, the program runs itself again through
// tests/linux/desktop.sh. The "composited" cases run under xcompmgr, when
// it is installed, with windows that have an alpha channel.

#include "bench/linux/InDesktop.h"
#include "bench/overlay/TwoHundredWords.h"
#include "overlay/OverlayView.h"
#include "platform/linux/desktop/RandrDisplays.h"
#include "platform/linux/overlay/PangoFonts.h"
#include "platform/linux/overlay/X11OverlayWindows.h"
#include "platform/linux/overlay/XConnection.h"
#include "platform/sim/SimLoop.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace {

using namespace tesk;
using namespace tesk::platform::linuxdesktop;

// What a frame is made of.
enum class Part { all, pass, render };

struct Frame {
    platform::sim::SimLoop loop;
    std::shared_ptr<XConnection> connection = XConnection::open(loop);
    PangoFonts fonts;
    std::unique_ptr<RandrDisplays> displays;
    std::unique_ptr<X11OverlayWindows> windows;
    std::unique_ptr<platform::OverlayWindows::Window> window;
    std::unique_ptr<OverlayView> view;
    platform::DisplayList list;

    explicit Frame(bool roman) {
        if (!connection) return;
        displays = std::make_unique<RandrDisplays>(connection);
        windows = std::make_unique<X11OverlayWindows>(connection, fonts);
        const platform::Display display = displays->list().front();
        window = windows->create(display, platform::OverlayWindowStyle{});
        window->orderFront();
        view = std::make_unique<OverlayView>(
            platform::Rect{0, 0, display.frame.width, display.frame.height},
            OverlayView::Context{loop, *displays, fonts}, window.get());
        view->screenFrame = display.frame;
        view->lang = Lang::mandarin();
        view->showRoman = roman;
        view->toneColours = true;
        // Half-way through the fade: letters, bars and plates blend.
        view->words = bench::twoHundredWords(loop.mediaTime() - OverlayView::fadeIn / 2, 125);
        list = view->draw();
    }

    // The pass, its rendering, or both, until the server has drawn it.
    void run(Part part) {
        if (part != Part::render) list = view->draw();
        if (part == Part::pass) return;
        window->show(list);
        XSync(connection->display(), False);
    }
};

void frame(benchmark::State& state, bool roman, Part part) {
    Frame f(roman);
    if (!f.window) {
        state.SkipWithError("no X display");
        return;
    }
    f.run(Part::all);
    for (auto _ : state)
        f.run(part);
    state.counters["items"] = double(f.list.items.size());
    state.counters["words"] = double(f.view->hits().size());
}

// xcompmgr for the rest of the run, when it is installed; 0 without it.
pid_t startCompositor() {
    pid_t pid = 0;
    char program[] = "xcompmgr";
    char* arguments[] = {program, nullptr};
    if (posix_spawnp(&pid, program, nullptr, nullptr, arguments, environ) != 0) return 0;
    ::Display* x = XOpenDisplay(nullptr);
    if (!x) return pid;
    const Atom selection = XInternAtom(x, "_NET_WM_CM_S0", False);
    for (int i = 0; i < 200 && XGetSelectionOwner(x, selection) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XCloseDisplay(x);
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    // Without a private desktop, run again inside one.
    if (!tesk::bench::insidePrivateDesktop(argc, argv, TESK_DESKTOP_SCRIPT, 600)) return 1;
    benchmark::Initialize(&argc, argv);
    // The plain cases first: the compositor starts with the first composited
    // one and stays for the rest of the run.
    pid_t compositor = 0;
    bool tried = false;
    struct Case {
        const char* name;
        bool roman;
        Part part;
        bool composited;
    };
    const Case cases[] = {
        {"frame/200 words", false, Part::all, false},
        {"frame/200 words, romanised", true, Part::all, false},
        {"pass/200 words", false, Part::pass, false},
        {"render/200 words", false, Part::render, false},
        {"frame/200 words, composited", false, Part::all, true},
        {"frame/200 words, romanised, composited", true, Part::all, true},
        {"render/200 words, composited", false, Part::render, true},
    };
    for (const Case& c : cases) {
        benchmark::RegisterBenchmark(c.name, [c, &compositor, &tried](benchmark::State& s) {
            if (c.composited && !tried) {
                tried = true;
                compositor = startCompositor();
            }
            if (c.composited && !compositor) {
                s.SkipWithError("no xcompmgr");
                return;
            }
            frame(s, c.roman, c.part);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    if (compositor) {
        kill(compositor, SIGTERM);
        int status = 0;
        waitpid(compositor, &status, 0);
    }
    benchmark::Shutdown();
    return 0;
}
