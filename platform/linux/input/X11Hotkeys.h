#pragma once
// The global hot key on X11: a passive grab of the key on the root window,
// once for every state of the lock modifiers (Caps, Num and Scroll Lock),
// which the server otherwise counts as part of the combination. The server
// refuses a grab that another client holds; then nothing stays grabbed and
// the registration fails. Key codes are the shortcut's (see MacKeys);
// Control is Control, Option is Alt, Shift is Shift and Command is Super.

#include "platform/Hotkeys.h"
#include "platform/linux/overlay/XConnection.h"

#include <map>
#include <memory>
#include <vector>

namespace tesk::platform::linuxdesktop {

class X11Hotkeys final : public Hotkeys {
public:
    explicit X11Hotkeys(std::shared_ptr<XConnection> connection);
    ~X11Hotkeys() override;
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    Handler installHandler(std::function<void()> onPress) override;
    void removeHandler(Handler handler) override;
    std::optional<Registration> registerHotkey(std::uint32_t key, std::uint32_t mods,
                                               std::uint32_t signature, std::uint32_t id) override;
    void unregisterHotkey(Registration registration) override;

private:
    // The modifier bits this server gives Alt, Super and the locks.
    struct Modifiers {
        unsigned alt = 0, super = 0, numLock = 0, scrollLock = 0;
    };
    Modifiers modifiers() const;
    void ungrab(int keycode, const std::vector<unsigned>& states);
    void handle(const union _XEvent& event);

    struct Grab {
        int keycode = 0;
        unsigned state = 0;           // the combination's own modifiers
        unsigned locks = 0;           // the lock bits ignored on a press
        std::vector<unsigned> states; // every grabbed modifier state
        bool down = false;            // held: repeats are not presses
    };
    std::shared_ptr<XConnection> connection_;
    XConnection::ListenerId listener_ = 0;
    std::map<Handler, std::function<void()>> handlers_;
    std::map<Registration, Grab> grabs_;
    Handler nextHandler_ = 1;
    Registration nextRegistration_ = 1;
};

} // namespace tesk::platform::linuxdesktop
