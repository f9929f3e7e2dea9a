// A window that draws English text with Cairo and exposes nothing to
// accessibility: the kind of application that is read from its picture.
//
// Usage: tesk-text-window [--size WIDTHxHEIGHT] [--pid] [--class NAME] BACKGROUND LINE...
// With --pid the window carries _NET_WM_PID, as toolkits set it; without,
// only the X server knows whose it is. --class sets its WM_CLASS (both
// parts) to NAME. BACKGROUND is the window's colour as
// RRGGBB; each LINE is drawn in black,
// 22 px DejaVu Sans, one under the other. Once the window is on screen it
// prints "ready"; for each line "where" on its standard input it prints the
// window and the ink box of every word in root coordinates, as JSON.

#include <cairo-xlib.h>
#include <cairo.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct Word {
    std::string text;
    double x, y, width, height; // in the window
};

constexpr double left = 30, firstBaseline = 60, lineStep = 50, fontSize = 22;

void setFont(cairo_t* cr) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize);
}

// Every word's ink box, laid out as draw() lays out the lines.
std::vector<Word> layout(cairo_t* cr, const std::vector<std::string>& lines) {
    std::vector<Word> words;
    setFont(cr);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        double baseline = firstBaseline + double(i) * lineStep;
        std::size_t start = 0;
        while (start < lines[i].size()) {
            std::size_t end = lines[i].find(' ', start);
            if (end == std::string::npos) end = lines[i].size();
            if (end > start) {
                cairo_text_extents_t before, word;
                cairo_text_extents(cr, lines[i].substr(0, start).c_str(), &before);
                cairo_text_extents(cr, lines[i].substr(start, end - start).c_str(), &word);
                words.push_back(Word{lines[i].substr(start, end - start),
                                     left + before.x_advance + word.x_bearing,
                                     baseline + word.y_bearing, word.width, word.height});
            }
            start = end + 1;
        }
    }
    return words;
}

void draw(cairo_t* cr, double r, double g, double b, const std::vector<std::string>& lines) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    setFont(cr);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, left, firstBaseline + double(i) * lineStep);
        cairo_show_text(cr, lines[i].c_str());
    }
    cairo_surface_flush(cairo_get_target(cr));
}

} // namespace

int main(int argc, char** argv) {
    unsigned width = 640, height = 0;
    if (argc > 2 && std::string(argv[1]) == "--size") {
        std::sscanf(argv[2], "%ux%u", &width, &height);
        argv += 2;
        argc -= 2;
    }
    bool withPid = false;
    if (argc > 1 && std::string(argv[1]) == "--pid") {
        withPid = true;
        ++argv;
        --argc;
    }
    std::string windowClass;
    if (argc > 2 && std::string(argv[1]) == "--class") {
        windowClass = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 3 || width == 0) {
        std::fprintf(
            stderr, "usage: tesk-text-window [--size WxH] [--pid] [--class NAME] RRGGBB LINE...\n");
        return 2;
    }
    unsigned long rgb = std::strtoul(argv[1], nullptr, 16);
    double r = double((rgb >> 16) & 0xFF) / 255, g = double((rgb >> 8) & 0xFF) / 255,
           b = double(rgb & 0xFF) / 255;
    std::vector<std::string> lines(argv + 2, argv + argc);

    Display* x = XOpenDisplay(nullptr);
    if (!x) return 1;
    int screen = DefaultScreen(x);
    if (height == 0) height = 100 + unsigned(lines.size()) * 50;
    Window window =
        XCreateSimpleWindow(x, RootWindow(x, screen), 200, 150, width, height, 0, 0, rgb);
    XStoreName(x, window, "Text without accessibility");
    if (!windowClass.empty()) {
        XClassHint hint{windowClass.data(), windowClass.data()};
        XSetClassHint(x, window, &hint);
    }
    if (withPid) {
        long pid = long(getpid());
        XChangeProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    }
    XSelectInput(x, window, ExposureMask | StructureNotifyMask);
    XMapWindow(x, window);
    cairo_surface_t* surface =
        cairo_xlib_surface_create(x, window, DefaultVisual(x, screen), int(width), int(height));
    cairo_t* cr = cairo_create(surface);
    auto words = layout(cr, lines);

    bool ready = false;
    std::string input;
    for (;;) {
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == Expose && event.xexpose.count == 0) {
                draw(cr, r, g, b, lines);
                XFlush(x);
                if (!ready) {
                    ready = true;
                    std::printf("ready\n");
                    std::fflush(stdout);
                }
            }
        }
        pollfd fds[2] = {{ConnectionNumber(x), POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(fds, 2, 100) < 0) break;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) break;
            input.append(buffer, std::size_t(n));
            std::size_t end;
            while ((end = input.find('\n')) != std::string::npos) {
                std::string command = input.substr(0, end);
                input.erase(0, end + 1);
                if (command != "where") continue;
                int rootX = 0, rootY = 0;
                Window child;
                XTranslateCoordinates(x, window, RootWindow(x, screen), 0, 0, &rootX, &rootY,
                                      &child);
                nlohmann::json out{{"window", window}, {"x", rootX}, {"y", rootY}};
                for (const auto& w : words)
                    out["words"].push_back({{"text", w.text},
                                            {"x", rootX + w.x},
                                            {"y", rootY + w.y},
                                            {"width", w.width},
                                            {"height", w.height}});
                std::printf("%s\n", out.dump().c_str());
                std::fflush(stdout);
            }
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    XCloseDisplay(x);
    return 0;
}
