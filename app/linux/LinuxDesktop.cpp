// The program on the Linux desktop: every seam the controller needs, built
// from the real back-ends and owned here for the life of the process.
//
// Facilities this desktop does not offer (input monitoring where the X
// server lacks XInput 2) are stand-ins that say so.

#include "app/Desktop.h"
#include "app/linux/DesktopApps.h"
#include "link/Bridge.h"
#include "link/NativeHost.h"
#include "platform/linux/AtspiAccessibility.h"
#include "platform/linux/capture/X11Capture.h"
#include "platform/linux/desktop/AppIndicatorStatusBar.h"
#include "platform/linux/desktop/DbusNotifications.h"
#include "platform/linux/desktop/DbusSingleInstance.h"
#include "platform/linux/desktop/GLibLoop.h"
#include "platform/linux/desktop/GtkProgram.h"
#include "platform/linux/desktop/LinuxProcess.h"
#include "platform/linux/desktop/RandrDisplays.h"
#include "platform/linux/desktop/Unavailable.h"
#include "platform/linux/desktop/WebKitWebHost.h"
#include "platform/linux/desktop/X11Workspace.h"
#include "platform/linux/input/X11Hotkeys.h"
#include "platform/linux/input/X11InputMonitor.h"
#include "platform/linux/overlay/PangoFonts.h"
#include "platform/linux/overlay/X11OverlayWindows.h"
#include "platform/linux/overlay/X11Pointer.h"
#include "platform/linux/overlay/XConnection.h"
#include "platform/linux/recognition/TesseractRecognition.h"
#include "platform/linux/shortcuts/GnomeShortcuts.h"
#include "platform/posix/Bundle.h"
#include "platform/posix/FileSettings.h"
#include "tesk/Config.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tesk::app {

namespace {

using namespace platform::linuxdesktop;

// The links among the arguments (a desktop hands them over one by one), and
// whether the program was started to save the selected text.
GtkProgram::Launch launchOf(const std::vector<std::string>& arguments) {
    GtkProgram::Launch launch;
    for (auto& argument : arguments) {
        if (argument == "--save-selection")
            launch.saveSelection = true;
        else if (argument.find(':') != std::string::npos && argument.front() != '-')
            launch.urls.push_back(argument);
    }
    return launch;
}

std::map<std::string, std::filesystem::path> pageExtras() {
    std::map<std::string, std::filesystem::path> extras;
    if (auto bundle = Bundle::module()) extras["glossary.json"] = *bundle / "glossary.json";
    return extras;
}

// Set in the environment of a copy started because the accessibility bus was
// replaced: the time of that restart, in seconds since the epoch.
constexpr const char* busRestartMarker = "TESK_BUS_RESTART";
// A copy started for that reason less than this long ago does not restart
// again for it: a bus that keeps going away must not keep the program
// restarting.
constexpr long busRestartQuietSeconds = 60;

long secondsSinceEpoch() {
    return long(std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count());
}

class LinuxDesktop final : public Desktop {
public:
    LinuxDesktop(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& developerOptions)
        : developerOptions_(developerOptions), x_(XConnection::open(loop_)),
          accessibility_(AtspiAccessibility::create()),
          settings_(platform::posix::FileSettings::defaultPath()), instance_(build::AppBundleID),
          program_(loop_, instance_, build::AppBundleID, launchOf(arguments)),
          statusBar_(build::AppBundleID, build::AppBundleID, iconFolder()), web_(pageExtras()),
          notifications_("Tesk", build::AppBundleID), desktopWorkspace_(loop_),
          workspace_(desktopWorkspace_, instance_, build::AppBundleID),
          process_(build::AppBundleID), displays_(x_), apps_(desktopWorkspace_) {
        // Told on the reading thread; the restart runs on the main thread.
        if (accessibility_)
            accessibility_->whenBusReplaced([this] { loop_.post([this] { restartForNewBus(); }); });
        if (!x_) return;
        overlayWindows_ = std::make_unique<X11OverlayWindows>(x_, fonts_);
        overlayWindows_->followDesktopLook();
        hotkeys_ = std::make_unique<X11Hotkeys>(x_);
        input_ = X11InputMonitor::create(x_);
        if (!input_) input_ = std::make_unique<NoInputMonitor>();
        // The user's moves bring the pointer's fast reading back at once.
        pointer_ = std::make_unique<X11Pointer>(x_, loop_, displays_, input_.get());
    }

    // A screen read may still run in the background: it ends before the
    // reader and the windows it reads go.
    ~LinuxDesktop() override { loop_.finishBackground(); }

    // Whether the window system and the accessibility reader are there.
    bool ready() const { return overlayWindows_ && pointer_ && hotkeys_ && accessibility_; }

    platform::AppPlatform platform() override {
        return platform::AppPlatform{
            .loop = loop_,
            .settings = settings_,
            .application = program_,
            .statusBar = statusBar_,
            .web = web_,
            .notifications = notifications_,
            .workspace = workspace_,
            .process = process_,
            .accessibility = *accessibility_,
            .capture = capture_,
            .recognition = recognition_,
            .input = *input_,
            .displays = displays_,
            .overlayWindows = *overlayWindows_,
            .pointer = *pointer_,
            .fonts = fonts_,
            .hotkeys = *hotkeys_,
            .systemShortcuts = systemShortcuts_,
            .log = [](const std::string& line) { NativeHost::log(line); },
            .findResource = [](const std::string& name) { return Bundle::find(name); },
        };
    }

    // The socket, its peers and the manifests that name this executable, and
    // the browsers as desktop entries.
    LinkSetup link() override { return LinkSetup{Bridge::defaults(), apps_}; }

    platform::Application& application() override { return program_; }

private:
    // The accessibility bus went away and a new one answers, but libatspi
    // (and GTK's bridge, which shares its connection) stays on the old one:
    // this process cannot read the screen again. A copy started afresh
    // joins the new bus; it gets the same developer options, not the links
    // or actions this copy was started with, and opens its window only if
    // the settings say so.
    void restartForNewBus() {
        const long now = secondsSinceEpoch();
        if (const char* marker = std::getenv(busRestartMarker)) {
            const long then = std::strtol(marker, nullptr, 10);
            if (now >= then && now - then < busRestartQuietSeconds) {
                NativeHost::log("accessibility bus replaced again less than a minute after a "
                                "restart for it: not restarting; Tesk reads nothing until it is "
                                "started again");
                return;
            }
        }
        NativeHost::log("accessibility bus replaced (the connection to the old one closed, a new "
                        "one answers): restarting to read from the new bus");
        // The time, this process and the program's location go in as
        // positional parameters, so they reach the command unchanged
        // whatever they hold. The new copy starts once this one has gone
        // (at most ten seconds on): while it lives, it is the only copy and
        // the new one would hand over to it.
        std::vector<std::string> arguments{
            "-c",
            std::string("sleep 1; i=0; while kill -0 \"$2\" 2>/dev/null && [ $i -lt 90 ]; do "
                        "sleep 0.1; i=$((i + 1)); done; ") +
                busRestartMarker + "=$1; export " + busRestartMarker + "; shift 2; exec \"$@\"",
            "tesk",
            std::to_string(now),
            std::to_string(::getpid()),
            process_.location()};
        arguments.insert(arguments.end(), developerOptions_.begin(), developerOptions_.end());
        if (!process_.spawn("/bin/sh", arguments))
            NativeHost::log("could not start a new copy; start Tesk again by hand");
        program_.terminate();
    }

    // The icons beside the program in a build tree; an installed program
    // finds its icon in the desktop's icon theme.
    static std::string iconFolder() {
        auto icons = Bundle::find("icons");
        return icons ? icons->string() : std::string();
    }

    std::vector<std::string> developerOptions_;
    GLibLoop loop_;
    std::shared_ptr<XConnection> x_;
    std::unique_ptr<AtspiAccessibility> accessibility_;
    platform::posix::FileSettings settings_;
    DbusSingleInstance instance_;
    GtkProgram program_;
    AppIndicatorStatusBar statusBar_;
    WebKitWebHost web_;
    DbusNotifications notifications_;
    X11Workspace desktopWorkspace_;
    InstanceWorkspace workspace_;
    LinuxProcess process_;
    X11Capture capture_;
    TesseractRecognition recognition_;
    std::unique_ptr<platform::InputMonitor> input_;
    RandrDisplays displays_;
    PangoFonts fonts_;
    std::unique_ptr<X11OverlayWindows> overlayWindows_;
    std::unique_ptr<X11Pointer> pointer_;
    std::unique_ptr<X11Hotkeys> hotkeys_;
    GnomeShortcuts systemShortcuts_;
    DesktopApps apps_;
};

} // namespace

std::unique_ptr<Desktop> makeDesktop(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& developerOptions) {
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "tesk: cannot open the display\n");
        return nullptr;
    }
    // In a build tree the program's icons sit beside it, outside the icon
    // theme's folders: let the theme find them there too (window icons).
    if (auto icons = Bundle::find("icons"))
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icons->c_str());
    auto desktop = std::make_unique<LinuxDesktop>(arguments, developerOptions);
    if (!desktop->ready()) {
        std::fprintf(stderr, "tesk: the display lacks what the overlay needs (X11 with the "
                             "Shape extension)\n");
        return nullptr;
    }
    return desktop;
}

} // namespace tesk::app
