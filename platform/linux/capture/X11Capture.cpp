/*
 * Takes pictures of windows and monitors from an X server, and lists what can be captured. Server
 * holds the connection, the features found when it was opened, the shared-memory segment and the
 * set of redirected windows; the capture methods lock one mutex around their use of it. A window's
 * picture comes from its own pixmap, named through the Composite extension, so covering windows do
 * not show in it. A monitor's picture comes from the root window, after which excluded processes'
 * windows are cut out and the holes are filled from the windows that remain. Pixels become
 * straight-alpha RGBA and are scaled last.
 */
#include "platform/linux/capture/X11Capture.h"

#include "platform/linux/xcb/XcbProperties.h"
#include "platform/linux/xres/WindowCreator.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

namespace tesk::platform::linuxdesktop {

namespace {

// Replies from xcb are allocated with malloc, so they must be released with free and not with
// delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Owned = std::unique_ptr<T, FreeDeleter>;

// A request's reply, or null when it failed (the error is dropped: every
// failure here ends in an absent picture or a skipped window).
template <class Reply, class Cookie>
Owned<Reply> get(xcb_connection_t* c, Cookie cookie,
                 Reply* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**)) {
    xcb_generic_error_t* error = nullptr;
    Owned<Reply> reply(fetch(c, cookie, &error));
    std::free(error);
    return reply;
}

bool failed(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    std::free(error);
    return error != nullptr;
}

// Pixel rectangles in root coordinates.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    // Rectangles that merely touch give an empty box. For 100 by 100 boxes at (0, 0) and (80, 50)
    // the result is 20 by 50 at (80, 50).
    Box intersect(const Box& o) const {
        int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        int x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
        return x1 > x0 && y1 > y0 ? Box{x0, y0, x1 - x0, y1 - y0} : Box{};
    }
};

// How the 32-bit pixels of a drawable hold their colour.
struct PixelFormat {
    std::uint32_t red = 0, green = 0, blue = 0, alpha = 0;
    bool bigEndian = false;

    // Shifts a channel down to bit 0 and stretches it to 0..255. A ten-bit channel holding 512 of
    // 1023 gives 512 * 255 / 1023 = 127. An empty mask gives 255, which also avoids shifting by
    // 32.
    static int channel(std::uint32_t pixel, std::uint32_t mask) {
        if (!mask) return 255;
        std::uint32_t value = (pixel & mask) >> std::countr_zero(mask);
        std::uint32_t top = mask >> std::countr_zero(mask);
        return top == 255 ? int(value) : int(value * 255 / top);
    }
    // Whether pixels are 0x00RRGGBB in little-endian order.
    bool plain() const {
        return red == 0xFF0000 && green == 0xFF00 && blue == 0xFF && !alpha && !bigEndian;
    }
    // Straight-alpha RGBA bytes of one pixel as the server sent it. Pixels of
    // windows with an alpha channel come premultiplied.
    void rgba(const std::uint8_t* p, std::uint8_t* out) const {
        std::uint32_t v = bigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                          std::uint32_t(p[2]) << 8 | p[3]
                                    : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                                          std::uint32_t(p[1]) << 8 | p[0];
        int r = channel(v, red), g = channel(v, green), b = channel(v, blue);
        int a = alpha ? channel(v, alpha) : 255;
        // Undoes the premultiplication: a stored 64 with alpha 128 becomes 64 * 255 / 128 = 127.
        // The limit of 255 catches colours larger than their alpha, which would otherwise wrap
        // when stored as bytes. Alpha 0 is left out because it would divide by zero.
        if (a > 0 && a < 255) {
            r = std::min(255, r * 255 / a);
            g = std::min(255, g * 255 / a);
            b = std::min(255, b * 255 / a);
        }
        out[0] = std::uint8_t(r);
        out[1] = std::uint8_t(g);
        out[2] = std::uint8_t(b);
        out[3] = std::uint8_t(a);
    }
};

// The time an application gets to repaint what was covered once its window
// is first redirected.
constexpr auto firstRedirectWait = std::chrono::milliseconds(100);
// The largest picture taken, far beyond any real screen (X allows windows
// of 32767 pixels a side, which would need 4 GB).
constexpr int maxSide = 1 << 15;
// 67,108,864 pixels, which is 256 MiB of RGBA; 8192 by 8192 just fits.
constexpr std::int64_t maxPixels = std::int64_t(1) << 26;

bool sizeFits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
           width * height <= maxPixels;
}

// Picks the nearest source pixel towards the top left, without smoothing. Going from 6 columns to
// 3, column 1 reads column 1 * 6 / 3 = 2. The division rounds down, so the last row and column
// stay inside the source. A picture that already has the requested size is returned as it is.
Picture scaled(Picture picture, int width, int height) {
    if (picture.width == width && picture.height == height) return picture;
    Picture out(width, height);
    if (picture.width <= 0 || picture.height <= 0) return out;
    for (int row = 0; row < height; ++row) {
        int from = int(std::int64_t(row) * picture.height / height);
        for (int column = 0; column < width; ++column) {
            int fromColumn = int(std::int64_t(column) * picture.width / width);
            std::memcpy(
                &out.rgba[(std::size_t(row) * std::size_t(width) + std::size_t(column)) * 4],
                &picture.rgba[(std::size_t(from) * std::size_t(picture.width) +
                               std::size_t(fromColumn)) *
                              4],
                4);
        }
    }
    return out;
}

} // namespace

struct X11Capture::Server {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    bool composite = false, shape = false, res = false, randr = false;
    bool wayland = false;
    // Windows this connection has redirected and already waited for. An entry is removed when its
    // window leaves the root or when its pixmap cannot be named or read, so that the next capture
    // redirects and waits again.
    std::set<xcb_window_t> redirected;
    xcb_atom_t clientStacking = 0, clientList = 0, wmPid = 0, wmType = 0, wmTypeDesktop = 0;

    // A shared-memory segment for reading pictures without a copy through
    // the socket; absent when the server is remote or refuses it.
    bool shm = false;
    int shmId = -1;
    std::uint8_t* shmAddress = nullptr;
    std::size_t shmSize = 0;
    xcb_shm_seg_t segment = 0;

    // The segment must go first, since detaching it on the server needs the connection. A
    // connection that failed to open still has to be disconnected to release its memory.
    ~Server() {
        dropSegment();
        if (c) xcb_disconnect(c);
    }

    xcb_atom_t intern(const char* name) { return internAtom(c, name); }

    bool hasExtension(xcb_extension_t* extension) {
        // xcb keeps this answer in its own cache, so it must not be freed.
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
        return data && data->present;
    }

    // Fails only when there is no usable connection or screen. A missing extension just clears its
    // flag, and the methods then fall back or report that capture is unsupported.
    bool open(const char* displayName) {
        int screenNumber = 0;
        c = xcb_connect(displayName, &screenNumber);
        if (!c || xcb_connection_has_error(c)) return false;
        screen = screenOf(c, screenNumber);
        if (!screen) return false;

        if (hasExtension(&xcb_composite_id)) {
            // Naming a window's pixmap needs version 0.2.
            auto v =
                get(c, xcb_composite_query_version(c, 0, 4), xcb_composite_query_version_reply);
            composite = v && (v->major_version > 0 || v->minor_version >= 2);
        }
        shape = hasExtension(&xcb_shape_id);
        res = windowCreatorsKnown(c);
        if (hasExtension(&xcb_randr_id)) {
            auto v = get(c, xcb_randr_query_version(c, 1, 5), xcb_randr_query_version_reply);
            // The request for the list of monitors arrived in RandR 1.5; below that, displays()
            // reports the whole screen as one display.
            randr = v && (v->major_version > 1 || v->minor_version >= 5);
        }
        shm = hasExtension(&xcb_shm_id);
        clientStacking = intern("_NET_CLIENT_LIST_STACKING");
        clientList = intern("_NET_CLIENT_LIST");
        wmPid = intern("_NET_WM_PID");
        wmType = intern("_NET_WM_WINDOW_TYPE");
        wmTypeDesktop = intern("_NET_WM_WINDOW_TYPE_DESKTOP");
        return true;
    }

    std::vector<std::uint32_t> values(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type,
                                      std::uint32_t most = 4096) {
        return windowValues(c, window, atom, type, most);
    }

    // The process that created the window, as the server knows it (local
    // clients only).
    std::optional<std::int32_t> creatorPid(xcb_window_t window) {
        if (!res) return std::nullopt;
        return windowCreatorPid(c, window);
    }

    // The window's ancestor that is a child of the root (the window
    // manager's frame, or the window itself); 0 when it is gone.
    xcb_window_t topLevel(xcb_window_t window) {
        // A window can disappear between two requests, which shows up as a missing reply and gives
        // 0. The limit of 64 steps keeps the walk finite while windows are being reparented. A
        // client inside a frame gives the frame; a client directly under the root gives itself.
        for (int depth = 0; depth < 64; ++depth) {
            auto tree = get(c, xcb_query_tree(c, window), xcb_query_tree_reply);
            if (!tree) return 0;
            if (tree->parent == screen->root || tree->parent == XCB_WINDOW_NONE) return window;
            window = tree->parent;
        }
        return 0;
    }

    std::vector<xcb_window_t> rootChildren() {
        std::vector<xcb_window_t> out;
        auto tree = get(c, xcb_query_tree(c, screen->root), xcb_query_tree_reply);
        if (!tree) return out;
        xcb_window_t* children = xcb_query_tree_children(tree.get());
        // The child list lies inside the reply, so it is copied out before the reply is freed.
        out.assign(children, children + xcb_query_tree_children_length(tree.get()));
        return out; // bottom to top
    }

    // A window's outer rectangle in root coordinates (its border included).
    std::optional<Box> outerBox(xcb_window_t window) {
        auto geometry = get(c, xcb_get_geometry(c, window), xcb_get_geometry_reply);
        if (!geometry) return std::nullopt;
        auto at = get(c, xcb_translate_coordinates(c, window, screen->root, 0, 0),
                      xcb_translate_coordinates_reply);
        if (!at) return std::nullopt;
        // The translated point is the corner inside the border, while the geometry's size leaves
        // the border out. With a border of 2, an inside corner at (102, 52) and a size of 300 by
        // 200, the result is 304 by 204 at (100, 50).
        int border = geometry->border_width;
        return Box{at->dst_x - border, at->dst_y - border, geometry->width + 2 * border,
                   geometry->height + 2 * border};
    }

    // Absent unless the depth is stored in 32 bits a pixel and the visual keeps its colours in bit
    // masks. The rest of the code steps through pixels four bytes at a time, so a drawable must
    // pass here before it is read.
    std::optional<PixelFormat> format(xcb_visualid_t visual, std::uint8_t depth) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        bool bits32 = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == depth) bits32 = f.data->bits_per_pixel == 32;
        if (!bits32) return std::nullopt;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id != visual) continue;
                if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                    v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                    return std::nullopt;
                PixelFormat out;
                out.red = v.data->red_mask;
                out.green = v.data->green_mask;
                out.blue = v.data->blue_mask;
                std::uint32_t used = out.red | out.green | out.blue;
                // Only depth 32 treats the bits outside the colour masks as alpha. At depth 24
                // they are padding with no defined meaning, and the pixel counts as opaque.
                if (depth == 32) out.alpha = ~used;
                out.bigEndian = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
                return out;
            }
        }
        return std::nullopt;
    }

    // Does nothing harmful when no segment is held. It leaves the `shm` flag alone, so segmentFor
    // can call it to replace a small segment with a larger one.
    void dropSegment() {
        if (segment) xcb_shm_detach(c, segment);
        if (shmAddress) shmdt(shmAddress);
        segment = 0;
        shmAddress = nullptr;
        shmSize = 0;
    }

    // A shared segment of at least `size` bytes, made or grown on demand.
    bool segmentFor(std::size_t size) {
        if (!shm) return false;
        if (shmAddress && shmSize >= size) return true;
        dropSegment();
        int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return shm = false;
        void* address = shmat(id, nullptr, 0);
        xcb_shm_seg_t seg = xcb_generate_id(c);
        // The checked request waits for the server's answer, so by the time the segment is marked
        // for removal below, the server has either attached it or refused.
        bool attached = address != reinterpret_cast<void*>(-1) &&
                        !failed(c, xcb_shm_attach_checked(c, seg, std::uint32_t(id), 0));
        // Marked for removal now: it goes away with the last detach, even if
        // the process ends abruptly.
        shmctl(id, IPC_RMID, nullptr);
        if (!attached) {
            if (address != reinterpret_cast<void*>(-1)) shmdt(address);
            return shm = false;
        }
        shmAddress = static_cast<std::uint8_t*>(address);
        shmSize = size;
        segment = seg;
        return true;
    }

    // Reads a rectangle of a drawable (32 bits a pixel, rows packed) and
    // hands its bytes to `use`.
    bool read(xcb_drawable_t drawable, Box box,
              const std::function<void(const std::uint8_t*)>& use) {
        std::size_t bytes = std::size_t(box.width) * std::size_t(box.height) * 4;
        if (segmentFor(bytes)) {
            auto reply =
                get(c,
                    xcb_shm_get_image(c, drawable, std::int16_t(box.x), std::int16_t(box.y),
                                      std::uint16_t(box.width), std::uint16_t(box.height), ~0u,
                                      XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                    xcb_shm_get_image_reply);
            if (!reply) return false;
            use(shmAddress);
            return true;
        }
        auto reply = get(c,
                         xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(box.x),
                                       std::int16_t(box.y), std::uint16_t(box.width),
                                       std::uint16_t(box.height), ~0u),
                         xcb_get_image_reply);
        if (!reply || std::size_t(xcb_get_image_data_length(reply.get())) < bytes) return false;
        use(xcb_get_image_data(reply.get()));
        return true;
    }

    // Makes the server keep the window's contents off screen, even where other windows cover it,
    // while still drawing it on the screen. The first redirection of a window sleeps for
    // firstRedirectWait with the caller's lock held; later captures of that window skip both
    // steps.
    bool redirect(xcb_window_t window) {
        if (redirected.count(window)) return true;
        if (failed(c, xcb_composite_redirect_window_checked(c, window,
                                                            XCB_COMPOSITE_REDIRECT_AUTOMATIC)))
            return false;
        redirected.insert(window);
        std::this_thread::sleep_for(firstRedirectWait);
        return true;
    }

    struct Contents {
        xcb_pixmap_t pixmap = 0;
        Box box; // the window's outer rectangle in root coordinates
        PixelFormat format;
    };

    // The window's own contents as a pixmap (to be freed by the caller).
    std::optional<Contents> contents(xcb_window_t window) {
        auto attributes =
            get(c, xcb_get_window_attributes(c, window), xcb_get_window_attributes_reply);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            return std::nullopt;
        auto geometry = get(c, xcb_get_geometry(c, window), xcb_get_geometry_reply);
        auto box = outerBox(window);
        if (!geometry || !box) return std::nullopt;
        auto pixelFormat = format(attributes->visual, geometry->depth);
        if (!pixelFormat || !redirect(window)) return std::nullopt;
        xcb_pixmap_t pixmap = xcb_generate_id(c);
        if (failed(c, xcb_composite_name_window_pixmap_checked(c, window, pixmap))) {
            // Forgetting the window makes the next attempt redirect it again instead of relying on
            // a redirection that gave no pixmap.
            redirected.erase(window);
            return std::nullopt;
        }
        return Contents{pixmap, *box, *pixelFormat};
    }

    // Copies a read rectangle into the picture at (left, top), only where
    // `wanted` (picture coordinates) says so when given, blending pixels that
    // are not opaque over what is there.
    static void paint(Picture& picture, const std::uint8_t* data, const PixelFormat& format,
                      Box read, int left, int top,
                      const std::vector<std::uint8_t>* wanted = nullptr) {
        for (int row = 0; row < read.height; ++row) {
            const std::uint8_t* from = data + std::size_t(row) * std::size_t(read.width) * 4;
            std::size_t at =
                (std::size_t(top + row) * std::size_t(picture.width) + std::size_t(left)) * 4;
            if (!wanted && format.plain()) {
                // The usual 24-bit layout: bytes blue, green, red, unused.
                std::uint8_t* to = &picture.rgba[at];
                for (int column = 0; column < read.width; ++column, from += 4, to += 4) {
                    to[0] = from[2];
                    to[1] = from[1];
                    to[2] = from[0];
                    to[3] = 255;
                }
                continue;
            }
            for (int column = 0; column < read.width; ++column, from += 4, at += 4) {
                if (wanted && !(*wanted)[at / 4]) continue;
                std::uint8_t px[4];
                format.rgba(from, px);
                std::uint8_t* to = &picture.rgba[at];
                if (!wanted || px[3] == 255) {
                    std::memcpy(to, px, 4);
                    continue;
                }
                // Straight alpha over what lies beneath.
                int a = px[3], under = to[3];
                // With alpha 128 over an opaque pixel, outA is 128 + 127 = 255, and a channel of
                // 200 over 100 becomes (25600 + 12700) / 255 = 150. Over a cleared pixel the
                // colour stays as it was and outA is the new pixel's own alpha.
                int outA = a + under * (255 - a) / 255;
                for (int k = 0; k < 3; ++k)
                    to[k] = outA
                                ? std::uint8_t((px[k] * a + to[k] * under * (255 - a) / 255) / outA)
                                : 0;
                to[3] = std::uint8_t(outA);
            }
        }
    }

    std::vector<CaptureDisplay> displays() {
        std::vector<CaptureDisplay> out;
        if (randr) {
            auto reply =
                get(c, xcb_randr_get_monitors(c, screen->root, 1), xcb_randr_get_monitors_reply);
            if (reply) {
                for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                     xcb_randr_monitor_info_next(&it)) {
                    CaptureDisplay d;
                    // The monitor's name atom, as the displays seam numbers it.
                    d.id = it.data->name;
                    d.frame = Rect{double(it.data->x), double(it.data->y), double(it.data->width),
                                   double(it.data->height)};
                    // The primary monitor goes to the front of the list; the others keep the
                    // server's order.
                    if (it.data->primary)
                        out.insert(out.begin(), d);
                    else
                        out.push_back(d);
                }
            }
        }
        // Without a monitor list, the whole root window stands as one display with the id 1, so
        // callers get at least one display.
        if (out.empty())
            out.push_back(CaptureDisplay{
                1, Rect{0, 0, double(screen->width_in_pixels), double(screen->height_in_pixels)}});
        return out;
    }

    // The process identifiers that own each child of the root: the creator
    // of the window and, for a window manager's frame, the application
    // whose window it holds.
    std::map<xcb_window_t, std::vector<std::int32_t>> owners() {
        std::map<xcb_window_t, std::vector<std::int32_t>> out;
        auto clients = values(screen->root, clientList, XCB_ATOM_WINDOW);
        // A frame is created by the window manager, so its creator alone would not name the
        // application inside it. Starting from the clients and walking up ties the application's
        // process to the frame. One frame may collect several identifiers, including repeated
        // ones.
        for (xcb_window_t client : clients) {
            xcb_window_t top = topLevel(client);
            if (!top) continue;
            for (std::uint32_t pid : values(client, wmPid, XCB_ATOM_CARDINAL, 1))
                out[top].push_back(std::int32_t(pid));
            if (auto pid = creatorPid(client)) out[top].push_back(*pid);
        }
        return out;
    }
};

X11Capture::X11Capture(const char* displayName, bool sharedMemory)
    : server_(std::make_unique<Server>()) {
    // A failed connection leaves `server_` null. The object can still be used: supported() is
    // false, and the list and the pictures come back absent.
    if (!server_->open(displayName)) server_.reset();
    if (!server_) return;
    server_->wayland = waylandSession();
    // The caller can turn shared memory off but cannot turn it on where the server lacks the
    // extension.
    server_->shm = server_->shm && sharedMemory;
}

X11Capture::~X11Capture() = default;

// Either variable is enough. In such a session the X server knows the windows of X clients only,
// so its root cannot stand for the whole screen.
bool X11Capture::waylandSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (wayland && *wayland) || (type && std::string(type) == "wayland");
}

bool X11Capture::supported() const {
    return server_ && server_->composite && !server_->wayland;
}

std::optional<ShareableContent> X11Capture::shareableContent(bool includeDesktopWindows,
                                                             bool onScreenOnly) {
    std::lock_guard lock(mutex_);
    if (!supported()) return std::nullopt;
    Server& s = *server_;
    ShareableContent content;
    content.displays = s.displays();
    // Windows that went away no longer need their redirection remembered.
    auto children = s.rootChildren();
    // Window identifiers can be used again by the server. An old entry would make redirect() skip
    // a new window that got the same number.
    std::erase_if(s.redirected, [&](xcb_window_t w) {
        return std::find(children.begin(), children.end(), w) == children.end();
    });

    auto clients = s.values(s.screen->root, s.clientStacking, XCB_ATOM_WINDOW);
    // The stacking list gives the windows from bottom to top; the plain client list is the
    // fallback for window managers that do not set it.
    if (clients.empty()) clients = s.values(s.screen->root, s.clientList, XCB_ATOM_WINDOW);
    for (xcb_window_t client : clients) {
        if (!includeDesktopWindows) {
            auto types = s.values(client, s.wmType, XCB_ATOM_ATOM, 16);
            if (std::find(types.begin(), types.end(), s.wmTypeDesktop) != types.end()) continue;
        }
        // The picture and the frame are taken from the top-level window, so that title bar and
        // borders are included, while type and process are read from the client, which is where
        // applications set them.
        xcb_window_t top = s.topLevel(client);
        if (!top) continue;
        auto attributes =
            get(s.c, xcb_get_window_attributes(s.c, top), xcb_get_window_attributes_reply);
        auto box = s.outerBox(top);
        if (!attributes || !box) continue;
        bool onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (onScreenOnly && !onScreen) continue;
        CaptureWindow window;
        // This is the identifier captureWindow expects, since it redirects and reads that very
        // window.
        window.id = top;
        auto pids = s.values(client, s.wmPid, XCB_ATOM_CARDINAL, 1);
        // The process the application states itself comes first; the creator known to the server
        // is used when the property is missing.
        if (!pids.empty())
            window.pid = std::int32_t(pids.front());
        else if (auto pid = s.creatorPid(client))
            window.pid = *pid;
        window.frame =
            Rect{double(box->x), double(box->y), double(box->width), double(box->height)};
        window.onScreen = onScreen;
        content.windows.push_back(window);
    }
    return content;
}

std::shared_ptr<const Picture> X11Capture::captureWindow(std::uint32_t windowId, int width,
                                                         int height) {
    std::lock_guard lock(mutex_);
    if (!supported() || !sizeFits(width, height)) return nullptr;
    Server& s = *server_;
    auto contents = s.contents(windowId);
    if (!contents) return nullptr;
    // The first check covers the requested size, this one the window's real size, which decides
    // how much memory the unscaled picture takes. From here on the pixmap belongs to this method
    // and has to be freed on each way out.
    if (!sizeFits(contents->box.width, contents->box.height)) {
        xcb_free_pixmap(s.c, contents->pixmap);
        return nullptr;
    }
    // The pixmap starts at the window's outer corner, so reading begins at (0, 0) wherever the
    // window stands on the screen.
    Box box{0, 0, contents->box.width, contents->box.height};
    Picture picture(box.width, box.height);
    bool read = s.read(contents->pixmap, box, [&](const std::uint8_t* data) {
        Server::paint(picture, data, contents->format, box, 0, 0);
    });
    xcb_free_pixmap(s.c, contents->pixmap);
    // Freeing a pixmap has no reply and would otherwise wait in the output buffer until a later
    // request.
    xcb_flush(s.c);
    if (!read) {
        // The window may have gone or changed since it was named, so the next capture starts over
        // with a new redirection.
        s.redirected.erase(windowId);
        return nullptr;
    }
    return std::make_shared<const Picture>(scaled(std::move(picture), width, height));
}

// Works at the monitor's own resolution and scales at the end, so the masks and window offsets
// below are in whole screen pixels. With no excluded processes, the root's picture is the result.
std::shared_ptr<const Picture>
X11Capture::captureDisplay(std::uint32_t displayId, const std::vector<std::int32_t>& excludedPids,
                           int width, int height) {
    std::lock_guard lock(mutex_);
    if (!supported() || !sizeFits(width, height)) return nullptr;
    Server& s = *server_;
    std::optional<Box> area;
    for (const auto& d : s.displays())
        if (d.id == displayId)
            area = Box{int(d.frame.x), int(d.frame.y), int(d.frame.width), int(d.frame.height)};
    if (!area) return nullptr;
    *area =
        area->intersect(Box{0, 0, int(s.screen->width_in_pixels), int(s.screen->height_in_pixels)});
    if (area->empty() || !sizeFits(area->width, area->height)) return nullptr;

    std::optional<PixelFormat> rootFormat = s.format(s.screen->root_visual, s.screen->root_depth);
    if (!rootFormat) return nullptr;
    Picture picture(area->width, area->height);
    if (!s.read(s.screen->root, *area, [&](const std::uint8_t* data) {
            Server::paint(picture, data, *rootFormat, Box{0, 0, area->width, area->height}, 0, 0);
        }))
        return nullptr;

    if (!excludedPids.empty()) {
        // The areas the excluded processes' windows cover, as the pixels of
        // the picture, cleared to transparent.
        auto owners = s.owners();
        // A window is excluded when one of three sources names an excluded process: the clients
        // held in the frame, the window's creator, or its own process property. The last two also
        // cover menus and tooltips that the window manager does not list.
        auto isExcluded = [&](xcb_window_t window) {
            std::vector<std::int32_t> pids = owners[window];
            if (auto pid = s.creatorPid(window)) pids.push_back(*pid);
            for (std::uint32_t pid : s.values(window, s.wmPid, XCB_ATOM_CARDINAL, 1))
                pids.push_back(std::int32_t(pid));
            return std::any_of(pids.begin(), pids.end(), [&](std::int32_t pid) {
                return std::find(excludedPids.begin(), excludedPids.end(), pid) !=
                       excludedPids.end();
            });
        };
        // One byte per picture pixel, 1 where an excluded window was cleared. It is the mask that
        // paint() later follows, so pixels outside the cuts keep what the root showed.
        std::vector<std::uint8_t> cut(std::size_t(area->width) * std::size_t(area->height));
        std::optional<Box> cutBounds;
        std::vector<std::pair<xcb_window_t, Box>> others; // bottom to top
        for (xcb_window_t window : s.rootChildren()) {
            auto attributes =
                get(s.c, xcb_get_window_attributes(s.c, window), xcb_get_window_attributes_reply);
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
                attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
                continue;
            auto box = s.outerBox(window);
            if (!box || box->intersect(*area).empty()) continue;
            if (!isExcluded(window)) {
                // Kept for refilling, whether the window lies above or below an excluded one; the
                // stacking order settles which of them shows in the end.
                others.emplace_back(window, *box);
                continue;
            }
            std::vector<Box> covered;
            if (s.shape) {
                auto shape = get(s.c, xcb_shape_get_rectangles(s.c, window, XCB_SHAPE_SK_BOUNDING),
                                 xcb_shape_get_rectangles_reply);
                if (shape) {
                    auto* r = xcb_shape_get_rectangles_rectangles(shape.get());
                    int n = xcb_shape_get_rectangles_rectangles_length(shape.get());
                    // Shape rectangles are relative to the window's inside.
                    int border = 0;
                    if (auto g = get(s.c, xcb_get_geometry(s.c, window), xcb_get_geometry_reply))
                        border = g->border_width;
                    for (int i = 0; i < n; ++i)
                        covered.push_back(Box{box->x + border + r[i].x, box->y + border + r[i].y,
                                              r[i].width, r[i].height});
                }
            }
            if (!s.shape) covered.push_back(*box);
            for (const Box& b : covered) {
                Box in = b.intersect(*area);
                if (in.empty()) continue;
                for (int row = in.y; row < in.y + in.height; ++row) {
                    // For a 1920-wide monitor at (1920, 0), the screen pixel (2000, 10) is 10 *
                    // 1920 + 80 = 19280 in the mask, and four times that in the picture's bytes.
                    std::size_t at = std::size_t(row - area->y) * std::size_t(area->width) +
                                     std::size_t(in.x - area->x);
                    std::fill_n(cut.begin() + std::ptrdiff_t(at), in.width, std::uint8_t(1));
                    std::fill_n(picture.rgba.begin() + std::ptrdiff_t(at * 4),
                                std::size_t(in.width) * 4, std::uint8_t(0));
                }
                if (!cutBounds) {
                    cutBounds = in;
                } else {
                    // Grows to one rectangle around all the cuts, gaps between them included. It
                    // merely limits which windows are read and how much of them; the mask still
                    // decides pixel by pixel.
                    int x0 = std::min(cutBounds->x, in.x), y0 = std::min(cutBounds->y, in.y);
                    int x1 = std::max(cutBounds->x + cutBounds->width, in.x + in.width);
                    int y1 = std::max(cutBounds->y + cutBounds->height, in.y + in.height);
                    cutBounds = Box{x0, y0, x1 - x0, y1 - y0};
                }
            }
        }
        // What the other windows show there, from their own contents,
        // painted bottom to top.
        for (auto& [window, box] : others) {
            if (!cutBounds) break;
            Box need = box.intersect(*cutBounds);
            if (need.empty()) continue;
            auto contents = s.contents(window);
            // A window that cannot be read is passed over. Where no remaining window paints, the
            // cut stays transparent, as the desktop background is not restored there.
            if (!contents) continue;
            // Turns screen coordinates into pixmap ones: a needed area starting at x 300 in a
            // window whose outer edge is at 250 is read from column 50.
            Box inPixmap{need.x - contents->box.x, need.y - contents->box.y, need.width,
                         need.height};
            s.read(contents->pixmap, inPixmap, [&](const std::uint8_t* data) {
                Server::paint(picture, data, contents->format, inPixmap, need.x - area->x,
                              need.y - area->y, &cut);
            });
            xcb_free_pixmap(s.c, contents->pixmap);
        }
        xcb_flush(s.c);
    }
    return std::make_shared<const Picture>(scaled(std::move(picture), width, height));
}

} // namespace tesk::platform::linuxdesktop
