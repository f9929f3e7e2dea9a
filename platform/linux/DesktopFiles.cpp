/*
 * Builds an index of installed desktop entries and finds the one that belongs to a window.
 * dataFolders gives the folders in order of precedence, scan passes the files it finds there to
 * add one by one, and match searches the three maps that add fills. Order matters throughout: add
 * keeps what came first for an id, a window class or the last part of an id, so the folder that
 * should win must come first in the list.
 */
#include "platform/linux/DesktopFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace tesk::platform::linuxdesktop {

namespace {

// Changes ASCII letters alone, whatever the locale, so the bytes of a UTF-8 name beyond ASCII pass
// through as they are. The keys of both lowercase maps are stored and looked up through this
// function.
std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

struct EntryKeys {
    std::string startupWmClass;
    bool hidden = false;
};

// The keys this index needs from the [Desktop Entry] group.
EntryKeys readKeys(std::string_view contents) {
    EntryKeys keys;
    bool inEntry = false;
    std::size_t pos = 0;
    // A last line without a newline still counts: `end` becomes the size, and `pos` then steps
    // past it, which ends the loop.
    while (pos <= contents.size()) {
        std::size_t end = contents.find('\n', pos);
        if (end == std::string_view::npos) end = contents.size();
        std::string_view line = trimmed(contents.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trimmed(line.substr(0, eq));
        std::string_view value = trimmed(line.substr(eq + 1));
        if (key == "StartupWMClass") keys.startupWmClass = std::string(value);
        if (key == "Hidden") keys.hidden = value == "true";
    }
    return keys;
}

} // namespace

void DesktopFiles::add(const std::string& id, std::string_view contents) {
    if (id.empty() || byLowerId_.count(lowered(id))) return;
    EntryKeys keys = readKeys(contents);
    // A hidden entry stands for a deleted one, and still hides later ones.
    byLowerId_.emplace(lowered(id), keys.hidden ? std::string() : id);
    if (keys.hidden) return;
    ids_.push_back(id);
    if (!keys.startupWmClass.empty()) byWmClass_.emplace(keys.startupWmClass, id);
    // For "org.example.Editor" the stored last part is "editor", so a window of class "Editor" can
    // find it. An id with no dot, or with nothing after its last dot, gets no such key.
    auto dot = id.rfind('.');
    if (dot != std::string::npos && dot + 1 < id.size())
        byLowerTail_.emplace(lowered(std::string_view(id).substr(dot + 1)), id);
}

DesktopFiles DesktopFiles::scan(const std::vector<std::filesystem::path>& dataFolders) {
    namespace fs = std::filesystem;
    DesktopFiles files;
    for (const fs::path& folder : dataFolders) {
        fs::path apps = folder / "applications";
        std::error_code ec;
        fs::recursive_directory_iterator it(apps, fs::directory_options::skip_permission_denied,
                                            ec);
        if (ec) continue;
        // Sorted, so that the index does not depend on the directory order.
        std::set<fs::path> found;
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            // Depth 0 is directly inside "applications". A folder at depth 5 is seen but not
            // entered, which bounds the walk.
            if (it.depth() > 4) it.disable_recursion_pending();
            const fs::path& p = it->path();
            if (p.extension() == ".desktop" && it->is_regular_file(ec)) found.insert(p);
        }
        for (const fs::path& p : found) {
            std::string id = p.lexically_relative(apps).replace_extension().generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            std::ifstream in(p, std::ios::binary);
            if (!in) continue;
            std::string contents;
            // Keys beyond the first 64 KiB of a file are not seen.
            contents.resize(64 * 1024);
            in.read(contents.data(), std::streamsize(contents.size()));
            contents.resize(std::size_t(in.gcount()));
            files.add(id, contents);
        }
    }
    return files;
}

std::vector<std::filesystem::path> DesktopFiles::dataFolders() {
    std::vector<std::filesystem::path> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative path counts as unset and falls back to $HOME; relative parts of $XDG_DATA_DIRS
    // are dropped below.
    if (dataHome && *dataHome == '/')
        folders.emplace_back(dataHome);
    else if (home && *home == '/')
        folders.push_back(std::filesystem::path(home) / ".local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream parts(list);
    for (std::string part; std::getline(parts, part, ':');)
        if (!part.empty() && part.front() == '/') folders.emplace_back(part);
    return folders;
}

std::optional<std::string> DesktopFiles::match(std::string_view wmInstance,
                                               std::string_view wmClass) const {
    // This pass compares with case, and tries the class before the instance.
    for (std::string_view name : {wmClass, wmInstance}) {
        if (name.empty()) continue;
        if (auto it = byWmClass_.find(std::string(name)); it != byWmClass_.end()) return it->second;
    }
    for (const auto* index : {&byLowerId_, &byLowerTail_}) {
        for (std::string_view name : {wmClass, wmInstance}) {
            if (name.empty()) continue;
            auto it = index->find(lowered(name));
            // An empty id marks a hidden entry, so the search moves on. Both names are tried as
            // whole ids before either is tried as a last part.
            if (it != index->end() && !it->second.empty()) return it->second;
        }
    }
    return std::nullopt;
}

} // namespace tesk::platform::linuxdesktop
