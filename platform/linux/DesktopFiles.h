#pragma once
// The installed desktop entries (applications/*.desktop under the XDG data
// folders), indexed for finding the entry of a window by its WM_CLASS.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tesk::platform::linuxdesktop {

class DesktopFiles {
public:
    DesktopFiles() = default;

    // Reads the entries under each folder's "applications" subfolder; an
    // earlier folder's entry hides a later one with the same id.
    static DesktopFiles scan(const std::vector<std::filesystem::path>& dataFolders);
    // The data folders of this session: $XDG_DATA_HOME (or ~/.local/share),
    // then $XDG_DATA_DIRS (or /usr/local/share:/usr/share).
    static std::vector<std::filesystem::path> dataFolders();

    // Adds one entry: its id (the path below "applications" with "/" as "-",
    // without ".desktop") and the text of the file.
    void add(const std::string& id, std::string_view contents);

    // The id of the entry for a window of this instance and class: the entry
    // whose StartupWMClass is the class or instance, else the entry whose id
    // is the class or instance (ignoring case), else the entry whose id ends
    // in "." + the class or instance.
    std::optional<std::string> match(std::string_view wmInstance, std::string_view wmClass) const;

    std::size_t size() const { return ids_.size(); }

private:
    std::vector<std::string> ids_;
    std::unordered_map<std::string, std::string> byWmClass_;   // StartupWMClass → id
    std::unordered_map<std::string, std::string> byLowerId_;   // lowercased id → id
    std::unordered_map<std::string, std::string> byLowerTail_; // lowercased last part → id
};

} // namespace tesk::platform::linuxdesktop
