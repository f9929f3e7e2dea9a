#include "platform/sim/SimPointer.h"

#include <vector>

namespace tesk::platform::sim {

MonitorId SimPointer::addGlobalMonitor(MouseEvents events,
                                       std::function<void(MouseEvent)> handler) {
    MonitorId id = nextId_++;
    monitors_[id] = Monitor{true, events, std::move(handler)};
    return id;
}

MonitorId SimPointer::addLocalMonitor(MouseEvents events, std::function<void(MouseEvent)> handler) {
    MonitorId id = nextId_++;
    monitors_[id] = Monitor{false, events, std::move(handler)};
    return id;
}

void SimPointer::move(Point to, MouseEvent event, bool overOwnWindow) {
    location_ = to;
    // Handlers may add or remove monitors; run the ones present now.
    std::vector<std::function<void(MouseEvent)>> due;
    for (auto& [id, m] : monitors_)
        if (m.global != overOwnWindow && includes(m.events, event)) due.push_back(m.handler);
    for (auto& handler : due)
        handler(event);
}

std::size_t SimPointer::globalMonitorCount() const {
    std::size_t n = 0;
    for (auto& [id, m] : monitors_)
        n += m.global ? 1 : 0;
    return n;
}

std::size_t SimPointer::localMonitorCount() const {
    return monitors_.size() - globalMonitorCount();
}

} // namespace tesk::platform::sim
