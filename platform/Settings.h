#pragma once
// The settings seam: the user's preferences as typed values by key, read
// afresh whenever needed and written at once when changed. Values keep their
// JSON types (a Bool stays a Bool).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

class Settings {
public:
    virtual ~Settings() = default;

    virtual std::optional<nlohmann::json> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, const nlohmann::json& value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual std::vector<std::string> keys() const = 0;

    // Typed reads: the fallback when absent or of another type.
    bool boolValue(const std::string& key, bool absent = false) const {
        auto v = value(key);
        return v && v->is_boolean() ? v->get<bool>() : absent;
    }
    std::optional<std::string> string(const std::string& key) const {
        auto v = value(key);
        if (v && v->is_string()) return v->get<std::string>();
        return std::nullopt;
    }
    std::optional<std::int64_t> integer(const std::string& key) const {
        auto v = value(key);
        if (v && v->is_number_integer()) return v->get<std::int64_t>();
        return std::nullopt;
    }
};

} // namespace tesk::platform
