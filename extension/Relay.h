#pragma once
// The extension relay: one message from a browser extension's native side to
// the running program's socket, and the program's reply back. Every failure
// (no home folder, no socket, the program not running, silence for the whole
// receive time-out, a reply that is not JSON) gives {"running": false}.
//
// This executable links against nothing of the program; it shares only the
// socket's place and the wire format (one JSON line each way).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tesk::extension {

// The socket: $XDG_RUNTIME_DIR/tesk/extension.sock, or under the state
// directory ($XDG_STATE_HOME, else the account's home + "/.local/state")
// when there is no runtime directory. None when no home folder is known.
std::optional<std::string> socketPath();

// {"running": false}
nlohmann::json notRunning();

// Relays `message` (a map or a list; anything else is not sent) and returns
// the reply. `timeoutSeconds` bounds each wait for the next bytes.
nlohmann::json relay(const nlohmann::json& message, const std::optional<std::string>& socketPath,
                     int timeoutSeconds = 60);

} // namespace tesk::extension
