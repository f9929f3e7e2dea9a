#pragma once
// Bulk reads of an application's accessibility tree, for scans that must
// not hold the main loop. Reading one element at a time costs a D-Bus round
// trip for every role, name, child list, frame and text, several hundred
// milliseconds for an ordinary window. Instead, when the focused window is
// asked for, the application's object cache (org.a11y.atspi.Cache GetItems)
// gives every object's role, states, interfaces, name and place in the tree
// in one call, and the frames and texts that a walk of that window will
// read are then asked all at once, the application answering them one
// after the other without a round trip each. A walk answers from that
// snapshot; whatever the snapshot lacks (children that the cache leaves
// out, a subtree not foreseen) is read when asked, with the same calls.
//
// A snapshot belongs to one application() handle: every scan takes a new
// one, so nothing read survives from one scan to the next. Every call
// keeps the messaging time-out, and an application that ran into it
// answers nothing more through that handle.

#include "platform/Accessibility.h"
#include "platform/linux/AtspiShared.h"

#include <memory>
#include <string>

namespace tesk::platform::linuxdesktop {

class AtspiBulkReads {
public:
    // Connects to the accessibility bus and registers for the one event
    // that makes toolkits keep their object cache; null when the bus cannot
    // be reached.
    static std::unique_ptr<AtspiBulkReads> connect();
    ~AtspiBulkReads();
    AtspiBulkReads(const AtspiBulkReads&) = delete;
    AtspiBulkReads& operator=(const AtspiBulkReads&) = delete;

    // The element of the application at this bus name. `plain` reads the
    // same application one call at a time; it answers instead when the
    // application keeps no object cache. Both share `answering`.
    ElementRef application(const std::string& busName, std::shared_ptr<atspi::Answering> answering,
                           ElementRef plain);

    struct Connection;

private:
    explicit AtspiBulkReads(std::shared_ptr<Connection> connection);
    std::shared_ptr<Connection> connection_;
};

} // namespace tesk::platform::linuxdesktop
