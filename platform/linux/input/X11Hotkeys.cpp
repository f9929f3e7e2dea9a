/*
 * Turns shortcuts into key grabs on the root window and runs the installed handlers when one is
 * pressed. registerHotkey stores each combination with its lock variants in grabs_, and handle
 * matches incoming key events against that table. Handlers are not tied to a registration: a press
 * of any registered shortcut runs them all.
 */
#include "platform/linux/input/X11Hotkeys.h"

#include "platform/linux/input/MacKeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tesk::platform::linuxdesktop {

namespace {

// The shortcut's modifier bits.
constexpr std::uint32_t controlBit = 0x1000, optionBit = 0x800, shiftBit = 0x200,
                        commandBit = 0x100;

} // namespace

X11Hotkeys::X11Hotkeys(std::shared_ptr<XConnection> connection)
    : connection_(std::move(connection)) {
    // Grabbed keys are reported on the root window whatever its event mask.
    listener_ = connection_->listenRoot(0, [this](const XEvent& e) { handle(e); });
}

X11Hotkeys::~X11Hotkeys() {
    // The listener captures this object, so it is removed here as well; the flush sends the
    // releases out without waiting for later traffic.
    for (auto& [id, grab] : grabs_)
        ungrab(grab.keycode, grab.states);
    connection_->unlisten(listener_);
    connection_->flush();
}

X11Hotkeys::Handler X11Hotkeys::installHandler(std::function<void()> onPress) {
    const Handler id = nextHandler_++;
    handlers_[id] = std::move(onPress);
    return id;
}

void X11Hotkeys::removeHandler(Handler handler) {
    handlers_.erase(handler);
}

X11Hotkeys::Modifiers X11Hotkeys::modifiers() const {
    ::Display* x = connection_->display();
    Modifiers out;
    XModifierKeymap* map = XGetModifierMapping(x);
    if (map) {
        // The map has eight rows of max_keypermod key codes, and row m stands for bit 1 << m, so a
        // key found in row 3 gives 8, which is Mod1Mask.
        auto bitOf = [&](KeySym sym) -> unsigned {
            const KeyCode code = XKeysymToKeycode(x, sym);
            // Unused slots of the map hold zero, so a key missing from the layout would otherwise
            // match one of them.
            if (!code) return 0;
            for (int m = 0; m < 8; ++m)
                for (int k = 0; k < map->max_keypermod; ++k)
                    if (map->modifiermap[m * map->max_keypermod + k] == code) return 1u << m;
            return 0;
        };
        out.alt = bitOf(XK_Alt_L) ? bitOf(XK_Alt_L) : bitOf(XK_Meta_L);
        out.super = bitOf(XK_Super_L) ? bitOf(XK_Super_L) : bitOf(XK_Super_R);
        out.numLock = bitOf(XK_Num_Lock);
        out.scrollLock = bitOf(XK_Scroll_Lock);
        XFreeModifiermap(map);
    }
    // The usual places when the map does not say.
    if (!out.alt) out.alt = Mod1Mask;
    if (!out.super) out.super = Mod4Mask;
    return out;
}

std::optional<Hotkeys::Registration>
X11Hotkeys::registerHotkey(std::uint32_t key, std::uint32_t mods, std::uint32_t, std::uint32_t) {
    auto sym = MacKeys::keysym(key);
    if (!sym) return std::nullopt;
    ::Display* x = connection_->display();
    const int keycode = XKeysymToKeycode(x, KeySym(*sym));
    if (!keycode) return std::nullopt; // the layout has no such key

    const Modifiers m = modifiers();
    Grab grab;
    grab.keycode = keycode;
    if (mods & controlBit) grab.state |= ControlMask;
    if (mods & optionBit) grab.state |= m.alt;
    if (mods & shiftBit) grab.state |= ShiftMask;
    if (mods & commandBit) grab.state |= m.super;
    // Every combination of the locks, each lock counted once even where two
    // share a bit.
    std::vector<unsigned> locks{0};
    // A grab matches its modifiers exactly, so each lock doubles the list: with Lock as 2 and Num
    // Lock as 16 it becomes 0, 2, 16, 18. A lock that shares a bit with the shortcut is left out,
    // as handle would otherwise mask away a needed modifier.
    for (unsigned lock : {unsigned(LockMask), m.numLock, m.scrollLock}) {
        if (!lock || (grab.locks & lock) || (grab.state & lock)) continue;
        grab.locks |= lock;
        const std::size_t n = locks.size();
        for (std::size_t i = 0; i < n; ++i)
            locks.push_back(locks[i] | lock);
    }
    for (unsigned l : locks)
        grab.states.push_back(grab.state | l);

    // The server reports a refused grab later as an error, so the result is known only after the
    // sync.
    XConnection::Trap trap(*connection_);
    for (unsigned state : grab.states)
        XGrabKey(x, keycode, state, connection_->root(), False, GrabModeAsync, GrabModeAsync);
    if (trap.sync() != 0) {
        // Another client holds at least one of them: let go of the rest.
        ungrab(keycode, grab.states);
        return std::nullopt;
    }
    const Registration id = nextRegistration_++;
    grabs_[id] = std::move(grab);
    return id;
}

void X11Hotkeys::unregisterHotkey(Registration registration) {
    auto it = grabs_.find(registration);
    if (it == grabs_.end()) return;
    ungrab(it->second.keycode, it->second.states);
    grabs_.erase(it);
    connection_->flush();
}

void X11Hotkeys::ungrab(int keycode, const std::vector<unsigned>& states) {
    XConnection::Trap trap(*connection_);
    for (unsigned state : states)
        XUngrabKey(connection_->display(), keycode, state, connection_->root());
    trap.sync();
}

void X11Hotkeys::handle(const XEvent& event) {
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const auto& key = event.xkey;
    for (auto& [id, grab] : grabs_) {
        if (int(key.keycode) != grab.keycode) continue;
        // A release is matched by key code alone, since the modifiers may have been let go before
        // the key.
        if (event.type == KeyRelease) {
            grab.down = false;
            continue;
        }
        // Only the modifiers of the combination, whatever locks are on.
        const unsigned state = key.state & ~grab.locks & 0xFFu;
        // While the key is marked down, further presses are ignored until a release clears the
        // mark.
        if (state != grab.state || grab.down) continue;
        grab.down = true;
        // Copied first, because a handler may install or remove handlers while this runs.
        std::vector<std::function<void()>> due;
        for (const auto& [h, handler] : handlers_)
            due.push_back(handler);
        for (auto& handler : due)
            handler();
        // Leaves at once, since a handler may have changed grabs_ and made the loop's position
        // invalid.
        return;
    }
}

} // namespace tesk::platform::linuxdesktop
