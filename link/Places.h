#pragma once
// Where the link keeps its files on this desktop, following the XDG base
// directories: the socket under the runtime directory (the state directory
// when there is none), the log under the state directory.

#include <string>

namespace tesk::Places {

// $HOME when set, else the account's home directory; "/" when neither is known.
std::string home();
// $XDG_STATE_HOME when it is an absolute path, else home + "/.local/state".
std::string stateHome();
// $XDG_RUNTIME_DIR when it is an absolute path, else empty.
std::string runtimeDir();
// The folder "tesk" under the runtime directory, or the state directory.
std::string socketFolder();
// socketFolder() + "/extension.sock"
std::string socketPath();
// stateHome() + "/tesk/helper.log"
std::string logPath();

// Creates a folder with all missing parents; true when it exists afterwards.
bool makeFolders(const std::string& path, unsigned mode = 0755);

} // namespace tesk::Places
