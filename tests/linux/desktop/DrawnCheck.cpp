/*
 * Reads the X server for the tests: it copies the root window's pixels into a picture, and follows
 * a property of the root window to the front window and its pid. Failure shows only in the result,
 * an empty picture or 0.
 */
#include "tests/linux/desktop/DrawnCheck.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tesk::test {

ScreenPicture ScreenPicture::take(::Display* x) {
    ScreenPicture out;
    Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x, root, &attributes)) return out;
    XImage* image = XGetImage(x, root, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.width = attributes.width;
    out.height = attributes.height;
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.height));
    // Pixel (x0, y) lands at y * width + x0, the index at() reads; the mask clears everything
    // above 24 bits so colours compare exactly.
    for (int y = 0; y < out.height; ++y)
        for (int x0 = 0; x0 < out.width; ++x0)
            out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x0)] =
                std::uint32_t(XGetPixel(image, x0, y) & 0xffffff);
    XDestroyImage(image);
    return out;
}

// The pid of the window in front, 0 when none is known.
long activePid(::Display* x) {
    auto property = [&](Window w, const char* name, Atom type) -> long {
        Atom actual;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        long value = 0;
        // A missing property or another type yields n == 0. Xlib hands format 32 items over as
        // longs, even where long has 64 bits, hence the cast.
        if (XGetWindowProperty(x, w, XInternAtom(x, name, False), 0, 1, False, type, &actual,
                               &format, &n, &after, &data) == Success &&
            data && n == 1 && format == 32)
            value = reinterpret_cast<long*>(data)[0];
        if (data) XFree(data);
        return value;
    };
    Window active = Window(property(DefaultRootWindow(x), "_NET_ACTIVE_WINDOW", XA_WINDOW));
    // A front window without _NET_WM_PID also gives 0.
    return active ? property(active, "_NET_WM_PID", XA_CARDINAL) : 0;
}

} // namespace tesk::test
