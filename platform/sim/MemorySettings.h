/*
 * Keeps settings in a map that lives as long as the object, so a new store starts empty. Reads
 * return copies, and keys come in sorted order.
 */
#pragma once
// Settings held in memory, for tests and the simulated desktop.

#include "platform/Settings.h"

#include <map>

namespace tesk::platform::sim {

class MemorySettings final : public Settings {
public:
    std::optional<nlohmann::json> value(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, const nlohmann::json& value) override {
        values_[key] = value;
        // Counts calls, not changes: setting the same value twice adds 2, while remove adds
        // nothing.
        ++writes_;
    }
    void remove(const std::string& key) override { values_.erase(key); }
    std::vector<std::string> keys() const override {
        std::vector<std::string> out;
        for (auto& [k, v] : values_) out.push_back(k);
        return out;
    }
    std::size_t writes() const { return writes_; }

private:
    std::map<std::string, nlohmann::json> values_;
    std::size_t writes_ = 0;
};

} // namespace tesk::platform::sim
