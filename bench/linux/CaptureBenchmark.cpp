// Pictures and text recognition on a private desktop, on two windows of
// about 1100 × 780 pixels: an xterm full of text (the project's README) and
// a window with a dozen short lines in the size of application labels. Each
// is read as the screen reader reads a window (its picture, then
// recognition); display pictures are taken as the screen colours take them. Started without a
// desktop, the program runs itself again through tests/linux/desktop.sh.
//
// Recognition uses OpenMP inside Tesseract: run it with OMP_THREAD_LIMIT=1
// (as the program does) and without, to compare; the "omp-limit" counter
// says which.

#include "bench/linux/InDesktop.h"
#include "platform/linux/capture/X11Capture.h"
#include "platform/linux/recognition/TesseractRecognition.h"
#include "tests/linux/TestProcess.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace tesk;
using namespace tesk::platform;
using namespace tesk::platform::linuxdesktop;

// Times taking pictures from the X server and recognising the text in them, as separate
// benchmarks. `main` starts the two windows once, finds them by process id and leaves the
// processes and window descriptions in these globals. Each benchmark then opens its own capture
// object, does the costly first call outside the timed loop where there is one, and reports
// picture sizes as counters. The processes must stay alive until the last benchmark has run, and
// are stopped at the end of `main`.
std::unique_ptr<test::TestProcess> xterm, labels;
std::optional<CaptureWindow> xtermWindow, labelsWindow;

// A new process has no window at first, so the list is read up to 100 times with 100 ms between,
// about ten seconds plus the calls themselves. The first window with this process id is returned
// as a copy; a failed listing just counts as one more try.
std::optional<CaptureWindow> windowOf(Capture& capture, pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        if (auto content = capture.shareableContent(false, true))
            for (const auto& w : content->windows)
                if (w.pid == pid) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

bool startWindows(Capture& capture) {
    // 9-point DejaVu Sans Mono cells are 8 × 15 pixels: 136 × 50 cells and
    // the frame make about 1100 × 780.
    std::string show = std::string("cat ") + TESK_SOURCE_DIR + "/README.md; exec sleep 900";
    // After printing the text the shell turns into `sleep`, which keeps the terminal open with its
    // contents. The 900 seconds equal the limit that `main` gives the desktop script.
    xterm = test::TestProcess::start({"xterm", "-bg", "white", "-fg", "black", "-fa",
                                      "DejaVu Sans Mono", "-fs", "9", "-geometry", "136x50+0+0",
                                      "-e", "sh", "-c", show});
    labels = test::TestProcess::start(
        {TESK_TEXT_WINDOW, "--size", "1098x758", "f6f5f4", "General settings",
         "Show the window on start", "Language and region", "Check for updates every day",
         "Keyboard shortcut for a lesson", "Colours follow the desktop", "Sound on new words",
         "Open the lesson in a new window", "Help and feedback", "About this program", "Cancel",
         "Apply"});
    // Both processes are checked before their ids are used below. Whether their windows appeared
    // is a separate test, made at the end.
    if (!xterm || !labels) return false;
    xtermWindow = windowOf(capture, xterm->pid());
    labelsWindow = windowOf(capture, labels->pid());
    // A listed window may not have drawn its contents yet, and recognition later depends on the
    // text being there.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return xtermWindow && labelsWindow;
}

// Asks for the picture at the window's own size, with the frame's width and height cut to whole
// pixels. The same code serves both transfer modes, so the two results differ only by
// `sharedMemory`.
void captureWindow(benchmark::State& state, bool sharedMemory) {
    X11Capture capture(nullptr, sharedMemory);
    const auto& window = xtermWindow;
    if (!window) return state.SkipWithError("no xterm window");
    int w = int(window->frame.width), h = int(window->frame.height);
    capture.captureWindow(window->id, w, h); // redirects it once
    for (auto _ : state) {
        auto picture = capture.captureWindow(window->id, w, h);
        if (!picture) return state.SkipWithError("no picture");
        benchmark::DoNotOptimize(picture);
    }
    state.counters["width"] = w;
    state.counters["height"] = h;
}

void captureDisplay(benchmark::State& state, bool sharedMemory, bool excludeSelf) {
    X11Capture capture(nullptr, sharedMemory);
    // The listing is done once, ahead of the loop, so only the picture itself is timed. With
    // several displays the first one is used.
    auto content = capture.shareableContent(true, true);
    if (!content || content->displays.empty()) return state.SkipWithError("no display");
    auto display = content->displays.front();
    std::vector<std::int32_t> excluded;
    // Only this process's id is listed. The xterm and label windows belong to child processes with
    // ids of their own, so they are not excluded.
    if (excludeSelf) excluded.push_back(std::int32_t(getpid()));
    for (auto _ : state) {
        auto picture = capture.captureDisplay(display.id, excluded, int(display.frame.width),
                                              int(display.frame.height));
        if (!picture) return state.SkipWithError("no picture");
        benchmark::DoNotOptimize(picture);
    }
    state.counters["width"] = display.frame.width;
    state.counters["height"] = display.frame.height;
}

// One picture is taken up front and recognised again in each iteration, so capture time stays out
// of the result and every iteration has the same input.
void recognise(benchmark::State& state, const std::optional<CaptureWindow>& window) {
    X11Capture capture;
    TesseractRecognition recognition;
    if (!window) return state.SkipWithError("no window");
    auto picture =
        capture.captureWindow(window->id, int(window->frame.width), int(window->frame.height));
    if (!picture) return state.SkipWithError("no picture");
    recognition.recognise(*picture, RecognitionRequest{}); // loads the model
    std::size_t lines = 0;
    for (auto _ : state) {
        auto observations = recognition.recognise(*picture, RecognitionRequest{});
        if (!observations) return state.SkipWithError("recognition failed");
        // Overwritten, not summed: the counter shows the lines found in the last iteration.
        lines = observations->size();
    }
    state.counters["width"] = picture->width;
    state.counters["height"] = picture->height;
    state.counters["lines"] = double(lines);
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    // Counters are numbers, so 0 stands for a limit that is not set.
    state.counters["omp-limit"] = limit ? std::atof(limit) : 0;
}

} // namespace

int main(int argc, char** argv) {
    // Without a private desktop, run again inside one.
    if (!tesk::bench::insidePrivateDesktop(argc, argv, TESK_DESKTOP_SCRIPT, 900)) return 1;
    {
        // This capture object lives only in the inner block: it checks for support and finds the
        // windows, and is gone before the benchmarks open their own.
        X11Capture capture;
        if (!capture.supported()) {
            std::fprintf(stderr, "bench-linux-capture: no X display with Composite\n");
            return 1;
        }
        if (!startWindows(capture)) {
            std::fprintf(stderr, "bench-linux-capture: the windows did not come up\n");
            return 1;
        }
    }
    using benchmark::RegisterBenchmark;
    // Wall time is used because much of the work is done by the X server, a separate process whose
    // processor time would not be counted here.
    RegisterBenchmark("capture/window/shm", [](benchmark::State& s) { captureWindow(s, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RegisterBenchmark("capture/window/plain", [](benchmark::State& s) { captureWindow(s, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RegisterBenchmark("capture/display/shm",
                      [](benchmark::State& s) { captureDisplay(s, true, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RegisterBenchmark("capture/display/plain",
                      [](benchmark::State& s) { captureDisplay(s, false, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RegisterBenchmark("capture/display/without-own-windows",
                      [](benchmark::State& s) { captureDisplay(s, true, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // The window is a global read when the benchmark runs, so the function needs no capture.
    RegisterBenchmark("recognise/xterm-full",
                      [](benchmark::State& s) { recognise(s, xtermWindow); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RegisterBenchmark("recognise/labels", [](benchmark::State& s) { recognise(s, labelsWindow); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stops both windows' processes once no benchmark needs them any more.
    xterm.reset();
    labels.reset();
    return 0;
}
