/*
 * Holds the settings as a map of JSON values and keeps it in step with a file. Reads and changes
 * first go through refresh, which compares the file's stamp with the one last seen and parses
 * again only when they differ. A change then edits the map, and save writes the whole of it out.
 * The stamp is taken again after a save, so the store's own write does not count as a change.
 */
#include "app/FileSettings.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::app {

namespace {

std::string describe(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

// write may take fewer bytes than asked, so the rest is offered again: if 4096 of 10000 bytes go
// out, the next call starts at offset 4096 with 5904 left. An interrupted call is repeated.
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

} // namespace

FileSettings::FileSettings(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path FileSettings::defaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        // An unset or empty HOME gives /.config/tesk/settings.json.
        base = std::filesystem::path(home && home[0] ? home : "/") / ".config";
    }
    return base / "tesk" / "settings.json";
}

// The inode tells a file renamed into place from the old one even when size and time agree. A
// failed stat gives the default stamp, which counts as no file.
FileSettings::Stamp FileSettings::stamp() const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) return {};
    return {true, std::int64_t(st.st_size),
            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            std::uint64_t(st.st_ino)};
}

void FileSettings::refresh() const {
    Stamp now = stamp();
    if (loaded_ && now == seen_) return;
    loaded_ = true;
    seen_ = now;
    if (!now.exists) {
        values_.clear();
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        // Unreadable for now (permissions, a race): keep what we have.
        error_ = describe("cannot read", file_);
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions turned off, bad JSON comes back as a discarded value, tested below.
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        // Keep the damaged file for the user and start from the defaults.
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
        auto aside = file_;
        aside += ".corrupt-" + std::to_string(secs);
        std::error_code ec;
        std::filesystem::rename(file_, aside, ec);
        error_ = "unreadable settings moved to " + aside.string();
        values_.clear();
        // Taken after the move, so the next refresh does not handle the same damaged file again.
        seen_ = stamp();
        return;
    }
    values_.clear();
    for (auto& [key, value] : parsed.items())
        values_[key] = value;
}

std::optional<nlohmann::json> FileSettings::value(const std::string& key) const {
    refresh();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileSettings::set(const std::string& key, const nlohmann::json& value) {
    // Picks up changes made by others first, since save rewrites the whole object and would drop
    // their keys.
    refresh();
    values_[key] = value;
    save();
}

void FileSettings::remove(const std::string& key) {
    refresh();
    // Removing an absent key leaves the file untouched.
    if (values_.erase(key) == 0) return;
    save();
}

std::vector<std::string> FileSettings::keys() const {
    refresh();
    std::vector<std::string> out;
    for (auto& [k, v] : values_)
        out.push_back(k);
    return out;
}

void FileSettings::save() {
    auto dir = file_.parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);

    nlohmann::json object = nlohmann::json::object();
    for (auto& [k, v] : values_)
        object[k] = v;
    // Invalid UTF-8 in a stored text is replaced rather than failing the write.
    std::string data = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    auto temp = file_;
    // The process id keeps two running copies from writing to the same temporary file.
    temp += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = describe("cannot write", temp);
        return;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
        error_ = describe("cannot write", file_);
        ::unlink(temp.c_str());
        return;
    }
    // Make the rename itself durable.
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    error_.clear();
    seen_ = stamp();
}

} // namespace tesk::app
