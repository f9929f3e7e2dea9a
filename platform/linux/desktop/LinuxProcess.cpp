/*
 * Answers questions about the running process from getpid, /proc, the environment and the password
 * database, and starts other programs through GLib. A lookup that fails yields an empty value, and
 * a start that fails yields false.
 */
#include "platform/linux/desktop/LinuxProcess.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tesk::platform::linuxdesktop {

LinuxProcess::LinuxProcess(std::string identifier) : identifier_(std::move(identifier)) {}

pid_t LinuxProcess::pid() const {
    return getpid();
}

std::optional<std::string> LinuxProcess::identifier() const {
    if (identifier_.empty()) return std::nullopt;
    return identifier_;
}

std::string LinuxProcess::location() const {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
}

std::string LinuxProcess::homeDirectory() const {
    // A HOME that is set but empty counts as unset, so the password database is asked next.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

bool LinuxProcess::spawn(const std::string& program, const std::vector<std::string>& arguments) {
    // These pointers borrow the strings' own storage, which must stay unchanged until
    // g_spawn_async returns. Program "/bin/ls" with {"-l"} gives {"/bin/ls", "-l", nullptr}; the
    // null ends the list.
    std::vector<gchar*> argv;
    argv.push_back(const_cast<gchar*>(program.c_str()));
    for (auto& argument : arguments)
        argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib starts it through an intermediate
    // process, so it outlives this one and leaves no zombie behind.
    bool ok = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                            nullptr, &error);
    g_clear_error(&error);
    return ok;
}

} // namespace tesk::platform::linuxdesktop
