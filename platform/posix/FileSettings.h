#pragma once
// The settings store of the real desktop: one JSON object in a file
// ($XDG_CONFIG_HOME/tesk/settings.json, by default ~/.config/tesk/). Every
// change is written at once and atomically (a temporary file beside it,
// flushed to disk, then renamed over it), so a crash leaves either the old or
// the new file, never half of one; the temporary files that killed writers
// leave behind are removed by the next process's first write. Values keep
// their JSON types. Reads notice changes made to the file by someone else.
//
// The file is never replaced unless it was read: while it cannot be read (a
// read error, a folder in its place, a stat failure other than "no such
// file"), the store answers from what it last read, or from nothing, holds
// every change in memory and tries the file again on each read and write;
// once the file reads again, the changes made meanwhile are laid over it and
// written. A file that reads but is not a JSON object is moved aside under a
// name of its own (settings.json.corrupt-<time>, then -<time>-2, -<time>-3…)
// and the store starts empty; if it cannot be moved aside it counts as
// unreadable and stays where it is.

#include "platform/Settings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tesk::platform::posix {

class FileSettings final : public Settings {
public:
    // The file's bytes, or absent with an errno value.
    struct ReadResult {
        std::optional<std::string> bytes;
        int error = 0;
    };
    using Reader = std::function<ReadResult(const std::filesystem::path&)>;

    // `read` stands in for the plain file read (tests inject failures).
    explicit FileSettings(std::filesystem::path file, Reader read = readFile);

    // The standard place, from XDG_CONFIG_HOME (when absolute) or HOME.
    static std::filesystem::path defaultPath();
    // Reads a whole file through read(2), retrying interrupted reads.
    static ReadResult readFile(const std::filesystem::path& file);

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
    // The file's stamp; absent (with error_ set) when stat fails for any
    // reason but the file's absence.
    std::optional<Stamp> stamp() const;
    void refresh() const;
    // Reads the file into values_; false when it could not be read.
    bool load(const Stamp& now) const;
    bool moveAside() const;
    void change(const std::string& key, const std::optional<nlohmann::json>& value);
    void save() const;

    std::filesystem::path file_;
    Reader read_;
    mutable std::map<std::string, nlohmann::json> values_;
    // Changes not yet in the file (absent: removed), laid over every reload.
    mutable std::map<std::string, std::optional<nlohmann::json>> unsaved_;
    mutable Stamp seen_;
    mutable bool loaded_ = false;
    // The last read attempt failed: the file must not be written.
    mutable bool unreadable_ = false;
    mutable std::string error_;
    // Temporary files of killed writers are cleared after the first write.
    mutable bool leftoversRemoved_ = false;
};

} // namespace tesk::platform::posix
