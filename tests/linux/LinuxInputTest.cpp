// The X11 input back-ends on a private X server (run through desktop.sh),
// driven by real key and button events that the XTEST extension injects as
// if a keyboard and mouse had sent them: the raw-event monitor that wakes
// the tick, and the lesson shortcut's key grabs.

#include "platform/linux/input/MacKeys.h"
#include "platform/linux/input/X11Hotkeys.h"
#include "platform/linux/input/X11InputMonitor.h"
#include "platform/linux/overlay/XConnection.h"
#include "platform/sim/SimLoop.h"
#include "shortcut/Shortcut.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

// After the others: Xlib defines plain macros such as None.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tesk {
namespace {

using namespace platform;
using namespace platform::linuxdesktop;

constexpr std::uint32_t signature = 0x5465736B; // "Tesk"

class LinuxInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        probe = XOpenDisplay(nullptr);
        ASSERT_NE(probe, nullptr);
        connection = XConnection::open(loop);
        ASSERT_NE(connection, nullptr);
    }
    void TearDown() override {
        connection.reset();
        if (probe) XCloseDisplay(probe);
    }

    // Waits up to two seconds for `done`, reading what the server sent.
    bool until(const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            XSync(probe, False);
            XSync(connection->display(), False);
            connection->pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Lets events that are on their way arrive.
    void drain() {
        until([] { return false; });
    }

    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(probe, XKeysymToKeycode(probe, sym), down, CurrentTime);
    }
    // Presses the keys in order and releases them in reverse.
    void chord(std::vector<KeySym> keys) {
        for (KeySym k : keys)
            key(k, true);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            key(*it, false);
        XSync(probe, False);
    }
    void button(unsigned b, bool down) {
        XTestFakeButtonEvent(probe, b, down, CurrentTime);
        XSync(probe, False);
    }
    // Whether the probe, another client, may grab the combination now.
    bool probeCanGrab(KeySym sym, unsigned state) {
        grabFailed = false;
        XErrorHandler old = XSetErrorHandler([](::Display*, XErrorEvent*) {
            grabFailed = true;
            return 0;
        });
        const int code = XKeysymToKeycode(probe, sym);
        XGrabKey(probe, code, state, DefaultRootWindow(probe), False, GrabModeAsync, GrabModeAsync);
        XSync(probe, False);
        XUngrabKey(probe, code, state, DefaultRootWindow(probe));
        XSync(probe, False);
        XSetErrorHandler(old);
        return !grabFailed;
    }

    static inline bool grabFailed = false;
    ::Display* probe = nullptr;
    sim::SimLoop loop;
    std::shared_ptr<XConnection> connection;
};

TEST(MacKeys, EveryKeyOfTheShortcutTableHasAKeysym) {
    for (const auto& [name, code] : Shortcut::codes())
        EXPECT_TRUE(MacKeys::keysym(code).has_value()) << name;
    EXPECT_EQ(MacKeys::keysym(37), std::optional<std::uint32_t>(XK_l));
    EXPECT_EQ(MacKeys::keysym(111), std::optional<std::uint32_t>(XK_F12));
    EXPECT_FALSE(MacKeys::keysym(53).has_value()); // Escape cannot be chosen
}

TEST_F(LinuxInputTest, TheShortcutFiresWhateverLocksAreOnAndOnlyWithItsModifiers) {
    X11Hotkeys hotkeys(connection);
    int presses = 0;
    hotkeys.installHandler([&] { ++presses; });
    // Control + Option + Command + L.
    auto registration = hotkeys.registerHotkey(37, 0x1900, signature, 1);
    ASSERT_TRUE(registration);

    chord({XK_Control_L, XK_Alt_L, XK_Super_L, XK_l});
    EXPECT_TRUE(until([&] { return presses == 1; }));

    // Caps Lock and Num Lock on: still the shortcut.
    chord({XK_Caps_Lock});
    chord({XK_Num_Lock});
    chord({XK_Control_L, XK_Alt_L, XK_Super_L, XK_l});
    EXPECT_TRUE(until([&] { return presses == 2; }));
    chord({XK_Caps_Lock});
    chord({XK_Num_Lock});

    // Other combinations of the key go to the applications.
    chord({XK_Control_L, XK_Alt_L, XK_l});
    chord({XK_Control_L, XK_Alt_L, XK_Super_L, XK_Shift_L, XK_l});
    chord({XK_l});
    drain();
    EXPECT_EQ(presses, 2);

    // Once unregistered, the key is free for others and fires nothing.
    hotkeys.unregisterHotkey(*registration);
    EXPECT_TRUE(probeCanGrab(XK_l, ControlMask | Mod1Mask | Mod4Mask));
    chord({XK_Control_L, XK_Alt_L, XK_Super_L, XK_l});
    drain();
    EXPECT_EQ(presses, 2);
}

TEST_F(LinuxInputTest, ACombinationAnotherClientHoldsIsRefusedAndNothingStaysGrabbed) {
    // Another client holds Control + Shift + K, but only with Caps Lock on.
    const int k = XKeysymToKeycode(probe, XK_k);
    const unsigned mods = ControlMask | ShiftMask;
    XGrabKey(probe, k, mods | LockMask, DefaultRootWindow(probe), False, GrabModeAsync,
             GrabModeAsync);
    XSync(probe, False);

    X11Hotkeys hotkeys(connection);
    EXPECT_FALSE(hotkeys.registerHotkey(40, 0x1200, signature, 1));
    // The variants that were granted were let go again.
    EXPECT_TRUE(probeCanGrab(XK_k, mods));
    EXPECT_TRUE(probeCanGrab(XK_k, mods | Mod2Mask));

    XUngrabKey(probe, k, mods | LockMask, DefaultRootWindow(probe));
    XSync(probe, False);
    EXPECT_TRUE(hotkeys.registerHotkey(40, 0x1200, signature, 1));
    // A key the table does not know is refused without asking the server.
    EXPECT_FALSE(hotkeys.registerHotkey(53, 0x1900, signature, 1));
}

TEST_F(LinuxInputTest, RawInputReportsKeysButtonsAndScrolling) {
    auto monitor = X11InputMonitor::create(connection);
    ASSERT_NE(monitor, nullptr);
    std::vector<InputKind> seen;
    const unsigned wake = InputKind::leftMouseDown | InputKind::leftMouseUp |
                          InputKind::rightMouseDown | InputKind::leftMouseDragged |
                          InputKind::keyDown | InputKind::scrollWheel | InputKind::otherMouseDown;
    auto id = monitor->addGlobal(wake, [&](InputKind k) { seen.push_back(k); });

    chord({XK_a});
    button(1, true);
    XTestFakeMotionEvent(probe, -1, 300, 300, CurrentTime);
    button(1, false);
    button(3, true);
    button(3, false);
    button(5, true);
    button(5, false);
    button(2, true);
    button(2, false);
    const std::vector<InputKind> expected{InputKind::keyDown,          InputKind::leftMouseDown,
                                          InputKind::leftMouseDragged, InputKind::leftMouseUp,
                                          InputKind::rightMouseDown,   InputKind::scrollWheel,
                                          InputKind::otherMouseDown};
    EXPECT_TRUE(until([&] { return seen.size() >= expected.size(); }));
    EXPECT_EQ(seen, expected);

    // Plain moves only reach a monitor that asks for them.
    seen.clear();
    XTestFakeMotionEvent(probe, -1, 400, 420, CurrentTime);
    drain();
    EXPECT_TRUE(seen.empty());
    std::vector<InputKind> moves;
    auto mover = monitor->addGlobal(unsigned(InputKind::mouseMoved),
                                    [&](InputKind k) { moves.push_back(k); });
    XTestFakeMotionEvent(probe, -1, 10, 20, CurrentTime);
    EXPECT_TRUE(until([&] { return !moves.empty(); }));
    EXPECT_TRUE(seen.empty());

    // Removed monitors hear nothing more.
    monitor->remove(id);
    monitor->remove(mover);
    chord({XK_a});
    drain();
    EXPECT_TRUE(seen.empty());
}

} // namespace
} // namespace tesk
