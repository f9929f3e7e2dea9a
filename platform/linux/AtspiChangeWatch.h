#pragma once
// Hears the accessibility events that tell of new text on screen: a text
// changed (object:text-changed) or an element gained or lost children
// (object:children-changed), in any application. Each is reported with the
// process identifier of the application that sent it, found from its bus
// name through the accessibility bus (asked once per name, without
// waiting).
//
// The watch has a connection of its own to the accessibility bus, apart from
// the ones the scan reads through, and reports on the thread that started
// it, from that thread's default main context.

#include <cstdint>
#include <functional>
#include <memory>

namespace tesk::platform::linuxdesktop {

class AtspiChangeWatch {
public:
    // Registers for the events and starts listening; null when the
    // accessibility bus cannot be reached.
    static std::unique_ptr<AtspiChangeWatch> start(std::function<void(std::int32_t pid)> changed);
    ~AtspiChangeWatch();
    AtspiChangeWatch(const AtspiChangeWatch&) = delete;
    AtspiChangeWatch& operator=(const AtspiChangeWatch&) = delete;

    struct State;

private:
    explicit AtspiChangeWatch(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace tesk::platform::linuxdesktop
