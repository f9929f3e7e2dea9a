#pragma once
// Input monitoring on the simulated desktop: tests send input with
// `send`, and every monitor whose mask includes it is called.

#include "platform/InputMonitor.h"

#include <map>

namespace tesk::platform::sim {

class SimInputMonitor final : public InputMonitor {
public:
    MonitorId addGlobal(unsigned mask, std::function<void(InputKind)> handler) override {
        MonitorId id = next_++;
        monitors_[id] = {mask, std::move(handler)};
        return id;
    }
    void remove(MonitorId monitor) override { monitors_.erase(monitor); }

    // Test controls: one input of this kind anywhere on the desktop.
    void send(InputKind kind) {
        auto monitors = monitors_;
        for (auto& [id, m] : monitors)
            if (m.mask & unsigned(kind)) m.handler(kind);
    }
    // Inspection.
    std::size_t count() const { return monitors_.size(); }
    unsigned mask(MonitorId id) const {
        auto it = monitors_.find(id);
        return it == monitors_.end() ? 0 : it->second.mask;
    }

private:
    struct Monitor {
        unsigned mask = 0;
        std::function<void(InputKind)> handler;
    };
    std::map<MonitorId, Monitor> monitors_;
    MonitorId next_ = 1;
};

} // namespace tesk::platform::sim
