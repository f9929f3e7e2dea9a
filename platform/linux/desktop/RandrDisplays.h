#pragma once
// The displays of an X screen: the monitors that RandR 1.5 lists, one display
// each, the primary first. A screen whose server has no RandR 1.5, or that
// lists no usable monitor, is one display covering the whole screen.
//
// Screen coordinates are the X root window's (origin at its top-left, y
// downward), the ones the accessibility reader and the pointer report; the
// window-system frame flips them about the primary monitor's height, the
// same flip the overlay makes the other way. X keeps no scale per monitor:
// every display has one pixel per point.
//
// The list is read once and again whenever the server reports that the
// screen's layout changed (its size, a CRTC or an output); listeners hear of
// it on the main thread, once per turn of the loop and only when the list
// really differs.

#include "platform/Displays.h"
#include "platform/linux/overlay/XConnection.h"

#include <memory>
#include <vector>

namespace tesk::platform::linuxdesktop {

class RandrDisplays final : public Displays {
public:
    explicit RandrDisplays(std::shared_ptr<XConnection> connection);
    ~RandrDisplays() override;
    RandrDisplays(const RandrDisplays&) = delete;
    RandrDisplays& operator=(const RandrDisplays&) = delete;

    std::vector<Display> list() const override { return displays_; }
    double primaryHeight() const override;
    void onChange(std::function<void()> callback) override;

    // Whether the monitors come from RandR (false: the whole screen).
    bool readsMonitors() const { return randrEventBase_ >= 0; }

private:
    std::vector<Display> read() const;
    void changed();

    std::shared_ptr<XConnection> connection_;
    int randrEventBase_ = -1;
    XConnection::ListenerId listener_ = 0;
    std::vector<Display> displays_;
    std::vector<std::function<void()>> callbacks_;
    bool rereadDue_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace tesk::platform::linuxdesktop
