/*
 * Builds the link's paths from environment folders and creates the folders they need. A missing
 * folder passes through each later step as none, so a caller never gets a path that starts at the
 * root by mistake, such as "/tesk/helper.log". Nothing is cached: every call reads the environment
 * again.
 */
#include "link/Places.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::Places {

namespace {

// An environment variable that names an absolute folder.
std::optional<std::string> folderFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, as its first character is the terminator.
    if (!value || value[0] != '/') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> under(const std::optional<std::string>& folder, const char* rest) {
    if (!folder) return std::nullopt;
    return *folder + rest;
}

} // namespace

std::optional<std::string> home() {
    if (auto h = folderFromEnvironment("HOME")) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir);
    return std::nullopt;
}

std::optional<std::string> stateHome() {
    if (auto s = folderFromEnvironment("XDG_STATE_HOME")) return s;
    return under(home(), "/.local/state");
}

std::optional<std::string> runtimeDir() {
    return folderFromEnvironment("XDG_RUNTIME_DIR");
}

std::optional<std::string> socketFolder() {
    if (auto runtime = runtimeDir()) return *runtime + "/tesk";
    return under(stateHome(), "/tesk");
}

std::optional<std::string> socketPath() {
    return under(socketFolder(), "/extension.sock");
}

std::optional<std::string> logPath() {
    return under(stateHome(), "/tesk/helper.log");
}

bool makeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // Stops at each slash and at the end: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the
    // root's own slash.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        auto part = path.substr(0, at);
        if (::mkdir(part.c_str(), at == path.size() ? mode : 0755) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also what a plain file gives, so the result rests on this check.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace tesk::Places
