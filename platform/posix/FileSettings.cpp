#include "platform/posix/FileSettings.h"

#include "platform/JsonInput.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::platform::posix {

namespace {

std::string describe(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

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

// Renames `from` to `to` unless `to` exists; errno EEXIST when it does.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the exclusive rename: a hard link fails the same
    // way on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Removes the temporary files that writers killed in the middle of a write
// left beside `file` ("<name>.tmp-<pid>" whose process is gone). A file of a
// live process, even one that merely reuses the number, is left alone.
void removeLeftovers(const std::filesystem::path& file) {
    auto prefix = file.filename().string() + ".tmp-";
    std::error_code ec;
    std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(),
                                           ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        auto digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = std::stoi(digits);
        if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) ::unlink(it->path().c_str());
    }
}

} // namespace

FileSettings::FileSettings(std::filesystem::path file, Reader read)
    : file_(std::move(file)), read_(read ? std::move(read) : Reader(readFile)) {}

std::filesystem::path FileSettings::defaultPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && home[0] ? home : "/") / ".config";
    }
    return base / "tesk" / "settings.json";
}

FileSettings::ReadResult FileSettings::readFile(const std::filesystem::path& file) {
    // Non-blocking, so that a pipe in the file's place cannot hang the reader.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {std::nullopt, errno};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
        ::close(fd);
        return {std::nullopt, error};
    }
    std::string bytes;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return {std::nullopt, error};
        }
        bytes.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return {std::move(bytes), 0};
}

std::optional<FileSettings::Stamp> FileSettings::stamp() const {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) {
        if (errno == ENOENT) return Stamp{};
        error_ = describe("cannot read", file_, errno);
        return std::nullopt;
    }
    return Stamp{true, std::int64_t(st.st_size),
                 std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                 std::uint64_t(st.st_ino)};
}

void FileSettings::refresh() const {
    auto now = stamp();
    if (!now) {
        unreadable_ = true;
        return;
    }
    // A file that failed to read is tried again every time, changed or not.
    if (loaded_ && !unreadable_ && *now == seen_) return;
    if (!load(*now)) {
        unreadable_ = true;
        return;
    }
    loaded_ = true;
    unreadable_ = false;
    // What was changed while the file could not be read (or written) wins.
    for (auto& [key, value] : unsaved_) {
        if (value)
            values_[key] = *value;
        else
            values_.erase(key);
    }
    if (!unsaved_.empty()) save();
}

bool FileSettings::load(const Stamp& now) const {
    if (!now.exists) {
        values_.clear();
        seen_ = now;
        error_.clear();
        return true;
    }
    auto got = read_(file_);
    if (!got.bytes) {
        error_ = describe("cannot read", file_, got.error ? got.error : EIO);
        return false;
    }
    auto parsed = parseJsonInput(*got.bytes);
    if (!parsed || !parsed->is_object()) {
        // Keep the damaged file for the user and start from the defaults;
        // while it cannot be moved it must not be written over either.
        if (!moveAside()) return false;
        values_.clear();
        seen_ = stamp().value_or(Stamp{});
        return true;
    }
    values_.clear();
    for (auto& [key, value] : parsed->items())
        values_[key] = value;
    seen_ = now;
    error_.clear();
    return true;
}

bool FileSettings::moveAside() const {
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    auto base = file_;
    base += ".corrupt-" + std::to_string(secs);
    for (int n = 1; n <= 1000; ++n) {
        auto aside = base;
        if (n > 1) aside += "-" + std::to_string(n);
        if (renameNoReplace(file_, aside)) {
            error_ = "unreadable settings moved to " + aside.string();
            return true;
        }
        if (errno != EEXIST) break;
    }
    error_ = describe("cannot move aside", file_, errno);
    return false;
}

std::optional<nlohmann::json> FileSettings::value(const std::string& key) const {
    refresh();
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void FileSettings::set(const std::string& key, const nlohmann::json& value) {
    change(key, value);
}

void FileSettings::remove(const std::string& key) {
    refresh();
    // Unknown while the file is unreadable: the removal is kept for later.
    if (!values_.count(key) && !unreadable_) return;
    change(key, std::nullopt);
}

void FileSettings::change(const std::string& key, const std::optional<nlohmann::json>& value) {
    refresh();
    if (value)
        values_[key] = *value;
    else
        values_.erase(key);
    unsaved_[key] = value;
    save();
}

std::vector<std::string> FileSettings::keys() const {
    refresh();
    std::vector<std::string> out;
    for (auto& [k, v] : values_)
        out.push_back(k);
    return out;
}

void FileSettings::save() const {
    // Writing now would replace settings that could not be read.
    if (unreadable_) return;

    auto dir = file_.parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);

    nlohmann::json object = nlohmann::json::object();
    for (auto& [k, v] : values_)
        object[k] = v;
    // Invalid UTF-8 in a stored text is replaced rather than failing the write.
    std::string data = object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    auto temp = file_;
    temp += ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = describe("cannot write", temp, errno);
        return;
    }
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(temp.c_str(), file_.c_str()) != 0) {
        error_ = describe("cannot write", file_, errno);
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
    unsaved_.clear();
    seen_ = stamp().value_or(Stamp{});
    if (!leftoversRemoved_) {
        leftoversRemoved_ = true;
        removeLeftovers(file_);
    }
}

} // namespace tesk::platform::posix
