#pragma once
// The displays as one: the X screen's root window, at one pixel per point.
// It stands in until the monitors are read one by one; the overlay then
// spans every monitor with one window. The list does not change while the
// program runs.

#include "platform/Displays.h"
#include "platform/linux/overlay/XConnection.h"

#include <memory>

namespace tesk::platform::linuxdesktop {

class RootDisplays final : public Displays {
public:
    explicit RootDisplays(std::shared_ptr<XConnection> connection);

    std::vector<Display> list() const override;
    double primaryHeight() const override;
    void onChange(std::function<void()>) override {}

private:
    std::shared_ptr<XConnection> connection_;
};

} // namespace tesk::platform::linuxdesktop
