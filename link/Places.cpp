#include "link/Places.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::Places {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool absolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

} // namespace

std::string home() {
    if (auto h = environment("HOME"); !h.empty()) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

std::string stateHome() {
    if (auto s = environment("XDG_STATE_HOME"); absolute(s)) return s;
    return home() + "/.local/state";
}

std::string runtimeDir() {
    if (auto r = environment("XDG_RUNTIME_DIR"); absolute(r)) return r;
    return {};
}

std::string socketFolder() {
    auto runtime = runtimeDir();
    return (runtime.empty() ? stateHome() : runtime) + "/tesk";
}

std::string socketPath() {
    return socketFolder() + "/extension.sock";
}

std::string logPath() {
    return stateHome() + "/tesk/helper.log";
}

bool makeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        auto part = path.substr(0, at);
        if (::mkdir(part.c_str(), at == path.size() ? mode : 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace tesk::Places
