#pragma once
// The settings store of the real desktop: one JSON object in a file
// ($XDG_CONFIG_HOME/tesk/settings.json, by default ~/.config/tesk/). Every
// change is written at once and atomically (a temporary file beside it,
// flushed to disk, then renamed over it), so a crash leaves either the old or
// the new file, never half of one. A file that is not a JSON object is moved
// aside (settings.json.corrupt-<time>) and the defaults apply. Values keep
// their JSON types. Reads notice changes made to the file by someone else.

#include "platform/Settings.h"

#include <filesystem>
#include <map>
#include <string>

namespace tesk::app {

class FileSettings final : public platform::Settings {
public:
    explicit FileSettings(std::filesystem::path file);

    // The standard place, from XDG_CONFIG_HOME (when absolute) or HOME.
    static std::filesystem::path defaultPath();

    std::optional<nlohmann::json> value(const std::string& key) const override;
    void set(const std::string& key, const nlohmann::json& value) override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys() const override;

    const std::filesystem::path& file() const { return file_; }
    // The last failure to read or write the file ("" when none); the values
    // stay in memory meanwhile.
    const std::string& lastError() const { return error_; }

private:
    struct Stamp {
        bool exists = false;
        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        std::uint64_t inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;
    void refresh() const;
    void save();

    std::filesystem::path file_;
    mutable std::map<std::string, nlohmann::json> values_;
    mutable Stamp seen_;
    mutable bool loaded_ = false;
    mutable std::string error_;
};

} // namespace tesk::app
