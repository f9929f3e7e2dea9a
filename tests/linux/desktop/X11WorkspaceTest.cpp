// The workspace on the private desktop: installed applications from a data
// folder of the test's own (ids, names, hidden entries, themed and file icons
// drawn at 64 px), running applications found through their windows and
// brought to the front, the news of activation, and links handed to programs
// as plain arguments.

#include "platform/linux/desktop/X11Workspace.h"
#include "app/linux/DesktopApps.h"
#include "platform/linux/desktop/GLibLoop.h"
#include "tests/linux/desktop/BusPeer.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <xcb/xcb.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using tesk::platform::InstalledApp;
using tesk::platform::RunningApp;
using tesk::platform::linuxdesktop::GLibLoop;
using tesk::platform::linuxdesktop::X11Workspace;
using tesk::test::spinUntil;

namespace {

// Set by DataFolder before the first test and read by the tests to find their entries, icons and
// the file of caught links.
fs::path dataDir;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// The colour is packed as red, green, blue, alpha from the high byte down, so 0xff0000ff is opaque
// red and 0x0000ffff opaque blue.
void writePng(const fs::path& file, int width, int height, std::uint32_t rgba) {
    fs::create_directories(file.parent_path());
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(picture, rgba);
    ASSERT_TRUE(gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(picture);
}

// The desktop's data folder: the entries and icons of the tests, and a
// default browser that writes the links it gets into a file. GIO reads the
// folders once, so this is in place before any test runs.
class DataFolder : public testing::Environment {
public:
    // XDG_DATA_DIRS is replaced, not extended, so the entries installed system-wide on the machine
    // don't mix with the test's own.
    void SetUp() override {
        char pattern[] = "/tmp/tesk-workspace.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dataDir = pattern;
        setenv("XDG_DATA_DIRS", dataDir.c_str(), 1);
        // Picture loaders tell formats apart through the MIME database.
        fs::create_directory_symlink("/usr/share/mime", dataDir / "mime");
        auto apps = dataDir / "applications";
        // The theme offers 48 px icons only, so the 64 px picture the tests expect has to be
        // scaled from one.
        write(dataDir / "icons/hicolor/index.theme",
              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
              "[48x48/apps]\nSize=48\nType=Threshold\n");
        writePng(dataDir / "icons/hicolor/48x48/apps/tesk-probe.png", 48, 48, 0xff0000ff);
        writePng(dataDir / "wide.png", 32, 16, 0x0000ffff);
        // StartupWMClass differs from the entry's id on purpose: the test of running applications
        // relies on it to get from a window of class "TeskProbe" to "org.example.Probe".
        write(apps / "org.example.Probe.desktop",
              "[Desktop Entry]\nType=Application\nName=Probe\nExec=true\nIcon=tesk-probe\n"
              "StartupWMClass=TeskProbe\n");
        write(apps / "wide.desktop", "[Desktop Entry]\nType=Application\nName=Wide\nExec=true\n"
                                     "Icon=" +
                                         (dataDir / "wide.png").string() + "\n");
        write(apps / "sub/nested.desktop", "[Desktop Entry]\nType=Application\nName=Nested\n"
                                           "Exec=true\nIcon=no-such-icon\n");
        write(apps / "hidden.desktop",
              "[Desktop Entry]\nType=Application\nName=Hidden\nExec=true\nNoDisplay=true\n");
        auto catcher = dataDir / "catch-links";
        // Writes each argument on a line of its own, exactly as received, so a link that was split
        // or joined on the way shows up as a wrong number of lines. It appends, because one
        // request may start the program more than once.
        write(catcher, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>\"" +
                           (dataDir / "links").string() + "\"\n");
        fs::permissions(catcher, fs::perms::owner_all);
        // NoDisplay keeps this entry out of the list of installed applications, yet it can still
        // be found by its id and used to open links. "%u" takes a single URL, so two links mean
        // two starts.
        write(apps / "browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Browser\nNoDisplay=true\nExec=" +
                  catcher.string() + " %u\nMimeType=x-scheme-handler/https;\n");
        // Makes the entry above the default for https, which is how openURL comes to start the
        // catcher.
        write(apps / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=browser.desktop\n");
    }
    void TearDown() override { fs::remove_all(dataDir); }
};
// The initialiser runs before main, and so before the tests start. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may.
const auto* dataFolder = testing::AddGlobalTestEnvironment(new DataFolder);

// All fields stay zero when a picture can't be decoded or has no alpha channel, so a check of the
// size fails then.
struct Decoded {
    int width = 0, height = 0;
    std::uint32_t centre = 0, corner = 0; // RGBA
};

Decoded decode(const std::vector<std::uint8_t>& png) {
    Decoded out;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    // The loader must be closed before it is released, even after a failed write. That is why the
    // close call stands to the left of `&&`, where it can't be skipped.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    // The picture belongs to the loader, so everything needed from it is read before the loader is
    // released at the end.
    GdkPixbuf* picture = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (picture && gdk_pixbuf_get_has_alpha(picture)) {
        out.width = gdk_pixbuf_get_width(picture);
        out.height = gdk_pixbuf_get_height(picture);
        // Rows may be padded, so the offset uses the row stride and not width times four. The
        // bytes are packed in the order writePng takes them: ff, 00, 00, ff becomes 0xff0000ff,
        // and the expected colours can be compared directly.
        auto pixel = [&](int x, int y) {
            const guchar* p =
                gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) + x * 4;
            return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                   std::uint32_t(p[2]) << 8 | p[3];
        };
        out.centre = pixel(out.width / 2, out.height / 2);
        out.corner = pixel(0, 0);
    }
    g_object_unref(loader);
    return out;
}

// The result points into the vector passed in, so it is good only while that vector lives
// unchanged. It is null when no entry has the id.
const InstalledApp* byId(const std::vector<InstalledApp>& apps, const std::string& id) {
    for (auto& app : apps)
        if (app.identifier == id) return &app;
    return nullptr;
}

TEST(X11Workspace, InstalledApplicationsAreTheVisibleEntriesWithTheirIcons) {
    GLibLoop loop;
    X11Workspace workspace(loop);
    // The controller reads them on a background thread.
    std::vector<InstalledApp> apps;
    // Joining at once means the list is complete before it is read, so it needs no lock.
    std::thread([&] { apps = workspace.installedApplications(); }).join();

    EXPECT_EQ(byId(apps, "hidden"), nullptr);
    EXPECT_EQ(byId(apps, "browser"), nullptr);
    struct Case {
        const char* id;
        const char* name;
        bool hasIcon;
        std::uint32_t centre, corner;
    };
    // The probe icon is square and fills the picture, so its corner is red like its centre. The
    // wide one is 32 by 16: fitted to 64 px it is at most 64 by 32, which leaves clear bands above
    // and below and so a corner of 0.
    for (const Case& c : {
             Case{"org.example.Probe", "Probe", true, 0xff0000ff, 0xff0000ff},
             // Not square: centred on a transparent square.
             Case{"wide", "Wide", true, 0x0000ffff, 0},
             // The id of an entry in a subfolder joins the folders with "-".
             Case{"sub-nested", "Nested", false, 0, 0},
         }) {
        SCOPED_TRACE(c.id);
        const InstalledApp* app = byId(apps, c.id);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->name, c.name);
        // An entry whose icon can't be found is still listed, only with no picture data, so there
        // is nothing to decode.
        if (!c.hasIcon) {
            EXPECT_TRUE(app->iconPng.empty());
            continue;
        }
        Decoded icon = decode(app->iconPng);
        EXPECT_EQ(icon.width, 64);
        EXPECT_EQ(icon.height, 64);
        EXPECT_EQ(icon.centre, c.centre);
        EXPECT_EQ(icon.corner, c.corner);
    }
}

TEST(X11Workspace, LinksReachTheirProgramAsPlainArguments) {
    GLibLoop loop;
    X11Workspace workspace(loop);
    auto links = dataDir / "links";
    // Every test that catches links appends to this same file, so it is removed first to make the
    // counts start at zero.
    fs::remove(links);
    // A file that doesn't exist yet reads as no lines, so this can be polled before the program
    // has started.
    auto lines = [&] {
        std::vector<std::string> out;
        std::ifstream in(links);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    };
    // Characters a shell would act on arrive unchanged.
    const std::string odd = "https://example.org/a%20b?q='$(touch x)';`id`&x=\"y\"";
    ASSERT_TRUE(workspace.openURL(odd));
    // The catcher is a separate process that writes in its own time, so the test waits for the
    // line and doesn't read it straight away.
    ASSERT_TRUE(spinUntil([&] { return lines().size() == 1; }));
    EXPECT_EQ(lines()[0], odd);

    bool answered = false, worked = false;
    // The program is named by its path here, without a desktop entry. The second link has a space
    // and a semicolon, which must not split it. The answer is checked with no loop run in between,
    // so the callback has to be called before open returns.
    workspace.open({"tesk://lesson", "tesk://a b;c"}, (dataDir / "catch-links").string(),
                   [&](bool ok) { answered = true, worked = ok; });
    EXPECT_TRUE(answered && worked);
    // One line is left from openURL above, and the two links add two more.
    ASSERT_TRUE(spinUntil([&] { return lines().size() == 3; }));
    EXPECT_EQ(lines()[1], "tesk://lesson");
    EXPECT_EQ(lines()[2], "tesk://a b;c");

    // `worked` is still true from the call before, so it turns false only if the callback really
    // reports the failure.
    workspace.open({"tesk://lesson"}, (dataDir / "no-such-program").string(),
                   [&](bool ok) { worked = ok; });
    EXPECT_FALSE(worked);
}

TEST(X11Workspace, BrowsersAreFoundAndStartedTheWayTheirEntrySays) {
    GLibLoop loop;
    X11Workspace workspace(loop);
    tesk::app::DesktopApps apps(workspace);
    // The path of an application is that of its desktop entry, not of the program the entry
    // starts.
    auto browser = apps.appPath("browser");
    ASSERT_EQ(browser, (dataDir / "applications/browser.desktop").string());
    EXPECT_EQ(apps.appPath("no-such-browser"), std::nullopt);
    // The lambda keeps the picture data in one variable, so both iterators come from the same
    // object when it is copied into the type decode takes.
    EXPECT_EQ(decode(std::vector<std::uint8_t>([&] {
                  auto png = apps.iconPNG(*apps.appPath("org.example.Probe"));
                  return std::vector<std::uint8_t>(png.begin(), png.end());
              }()))
                  .width,
              64);
    // This entry has no Icon line, so its picture is empty.
    EXPECT_TRUE(apps.iconPNG(*browser).empty());

    auto links = dataDir / "links";
    fs::remove(links);
    bool worked = false;
    apps.openFiles({"/tmp/a page.html", "https://example.org/x"}, *browser,
                   [&](bool ok) { worked = ok; });
    EXPECT_TRUE(worked);
    // A multiset, because the two links go to two processes and either may write first; the order
    // of the lines says nothing.
    auto lines = [&] {
        std::multiset<std::string> out;
        std::ifstream in(links);
        for (std::string line; std::getline(in, line);)
            out.insert(line);
        return out;
    };
    ASSERT_TRUE(spinUntil([&] { return lines().size() == 2; }));
    // GIO hands a local file to an entry that takes one URL as its path.
    EXPECT_EQ(lines(), (std::multiset<std::string>{"/tmp/a page.html", "https://example.org/x"}));
    // The last call left `worked` true, so the check below passes only if the callback reports
    // that the missing entry could not be started.
    apps.openApp((dataDir / "applications/missing.desktop").string(),
                 [&](bool ok) { worked = ok; });
    EXPECT_FALSE(worked);
}

// A client window of the test's own, with the properties a program sets.
class Window {
public:
    Window(xcb_connection_t* x, pid_t pid, const std::string& instance, const std::string& cls)
        : x_(x), id_(xcb_generate_id(x)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        xcb_create_window(x, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        // WM_CLASS holds two strings, each closed by a null byte, and the length counts both
        // nulls: "teskprobe" and "TeskProbe" take 20 bytes together.
        std::string wmClass = instance + '\0' + cls + '\0';
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(wmClass.size()), wmClass.data());
        // The 0 asks the server to create the atom if it doesn't exist yet, and 11 is the length
        // of the name, which is passed without relying on a closing null.
        auto cookie = xcb_intern_atom(x, 0, 11, "_NET_WM_PID");
        auto* reply = xcb_intern_atom_reply(x, cookie, nullptr);
        std::uint32_t value = std::uint32_t(pid);
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, id_, reply->atom, XCB_ATOM_CARDINAL, 32, 1,
                            &value);
        std::free(reply);
        // The window is mapped after its properties are set, so they are already there when the
        // window manager learns of it. xcb buffers requests, and without the flush they could stay
        // in this process.
        xcb_map_window(x, id_);
        xcb_flush(x);
    }
    ~Window() {
        xcb_destroy_window(x_, id_);
        xcb_flush(x_);
    }
    xcb_window_t id() const { return id_; }

private:
    // Borrowed, not owned: the connection must stay open until the window has been destroyed.
    xcb_connection_t* x_;
    xcb_window_t id_;
};

// Reads the window that the root window's _NET_ACTIVE_WINDOW property names, which the window
// manager keeps up to date. Gives 0 when the property is missing or isn't exactly one 4-byte
// value.
xcb_window_t activeWindow(xcb_connection_t* x) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    auto atom = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, 18, "_NET_ACTIVE_WINDOW"), nullptr);
    auto* reply = xcb_get_property_reply(
        x, xcb_get_property(x, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::free(atom);
    xcb_window_t window = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        std::memcpy(&window, xcb_get_property_value(reply), 4);
    std::free(reply);
    return window;
}

TEST(X11Workspace, RunningApplicationsAreFoundByTheirWindowsAndBroughtToTheFront) {
    GLibLoop loop;
    X11Workspace workspace(loop);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));

    // Another program: a process that waits, with a window of its own.
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // On success this replaces the child, so the next line is reached only on failure. There
        // `_exit` ends the child without running the exit handlers or flushing the buffers it
        // copied from the test process.
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    {
        Window probe(x, getpid(), "teskprobe", "TeskProbe");
        Window otherWindow(x, other, "other", "Other");
        // Windows are noticed in their own time, so the test waits. "Other" matches no desktop
        // entry and is found by its window class itself.
        ASSERT_TRUE(spinUntil([&] { return !workspace.runningApplications("Other").empty(); }));

        // The desktop entry whose window class matches names the program.
        auto found = workspace.runningApplications("org.example.Probe");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].pid, getpid());
        // The probe window carries this process's own id, so the location must be the test's own
        // executable.
        EXPECT_EQ(found[0].location, fs::read_symlink("/proc/self/exe").string());
        EXPECT_FALSE(found[0].terminated);
        // Once an entry claims the window, the application goes by the entry's id, and the bare
        // class no longer finds it.
        EXPECT_TRUE(workspace.runningApplications("TeskProbe").empty());
        EXPECT_TRUE(workspace.runningApplications("nothing").empty());

        int news = 0;
        auto token = workspace.onActivateApplication([&] { ++news; });
        auto otherApp = workspace.runningApplications("Other").at(0);
        ASSERT_TRUE(workspace.activate(otherApp));
        // The change of the active window and the news of it reach the test separately, so it
        // waits for both. The exact count also shows that one activation brings one piece of news.
        EXPECT_TRUE(spinUntil([&] { return activeWindow(x) == otherWindow.id() && news == 1; }));
        ASSERT_TRUE(workspace.activate(found[0]));
        EXPECT_TRUE(spinUntil([&] { return activeWindow(x) == probe.id() && news == 2; }));

        // Without a window there is nothing to activate; without the token
        // there is no more news.
        EXPECT_FALSE(workspace.activate(RunningApp{0x7ffffff0, "gone", std::nullopt, false}));
        // Dropping the token ends the subscription. The activation after it still has to work, and
        // the short run of the loop gives a late call time to show up before the count is checked.
        token.reset();
        ASSERT_TRUE(workspace.activate(otherApp));
        EXPECT_TRUE(spinUntil([&] { return activeWindow(x) == otherWindow.id(); }));
        spinUntil([] { return false; }, 0.2);
        EXPECT_EQ(news, 2);
    }
    // The block above has ended, so both windows are already destroyed while the connection is
    // still open. The waiting process is then stopped and collected, so it doesn't outlive the
    // test or stay behind as a zombie.
    kill(other, SIGTERM);
    waitpid(other, nullptr, 0);
    xcb_disconnect(x);
}

} // namespace
