#pragma once
// Where the link keeps its files on this desktop, following the XDG base
// directories: the socket under the runtime directory (the state directory
// when there is none), the log under the state directory.
//
// The program and the extension relay both find the socket here, so the two
// always agree. Folders named by the environment count only when they are
// absolute paths; a relative one is ignored as if it were not set.

#include <optional>
#include <string>

namespace tesk::Places {

// $HOME when it is absolute, else the account's home directory; none when
// neither is known.
std::optional<std::string> home();
// $XDG_STATE_HOME when it is absolute, else home + "/.local/state".
std::optional<std::string> stateHome();
// $XDG_RUNTIME_DIR when it is absolute, else none.
std::optional<std::string> runtimeDir();
// The folder "tesk" under the runtime directory, or under the state directory.
std::optional<std::string> socketFolder();
// socketFolder() + "/extension.sock"
std::optional<std::string> socketPath();
// stateHome() + "/tesk/helper.log"
std::optional<std::string> logPath();

// Creates a folder with all missing parents; true when it exists afterwards.
bool makeFolders(const std::string& path, unsigned mode = 0755);

} // namespace tesk::Places
