#pragma once
// The input monitor seam: being told of the user's clicks, drags, key
// presses and scrolling anywhere on the desktop (not only in our windows).
// Monitors only watch; they never consume or change the input.

#include <cstdint>
#include <functional>

namespace tesk::platform {

enum class InputKind : unsigned {
    leftMouseDown = 1u << 0,
    rightMouseDown = 1u << 1,
    leftMouseDragged = 1u << 2,
    keyDown = 1u << 3,
    scrollWheel = 1u << 4,
    mouseMoved = 1u << 5,
    leftMouseUp = 1u << 6,
    otherMouseDown = 1u << 7,
};

inline constexpr unsigned operator|(InputKind a, InputKind b) {
    return unsigned(a) | unsigned(b);
}
inline constexpr unsigned operator|(unsigned a, InputKind b) {
    return a | unsigned(b);
}

using MonitorId = std::uint64_t;

class InputMonitor {
public:
    virtual ~InputMonitor() = default;
    // Calls `handler` on the main thread for every input of the kinds in
    // `mask` (InputKind bits). Returns a handle for remove().
    virtual MonitorId addGlobal(unsigned mask, std::function<void(InputKind)> handler) = 0;
    virtual void remove(MonitorId monitor) = 0;
};

} // namespace tesk::platform
