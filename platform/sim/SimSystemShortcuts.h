#pragma once
// The desktop's shortcuts for tests: whatever the test puts in, counted on
// every read (the checks must read afresh each time).

#include "platform/SystemShortcuts.h"

namespace tesk::platform::sim {

class SimSystemShortcuts final : public SystemShortcuts {
public:
    std::optional<nlohmann::json> symbolic;
    std::vector<std::string> bindings;

    std::optional<nlohmann::json> symbolicHotKeys() const override {
        ++reads_;
        return symbolic;
    }
    std::vector<std::string> accelerators() const override {
        ++reads_;
        return bindings;
    }
    std::size_t reads() const { return reads_; }

private:
    mutable std::size_t reads_ = 0;
};

} // namespace tesk::platform::sim
