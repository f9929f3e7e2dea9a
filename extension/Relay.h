#pragma once
// The extension relay: one message from a browser extension's native side to
// the running program's socket, and the program's reply back. Every failure
// (no home folder, no socket, the program not running, silence for the whole
// receive time-out, a reply that is not JSON or nests too deeply) gives
// {"running": false}.
//
// This executable links against nothing of the program but the small library
// that both share: the socket's place and the client's round trip.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tesk::extension {

// {"running": false}
nlohmann::json notRunning();

// Relays `message` (a map or a list; anything else, or one nested too deeply,
// is not sent) and returns the reply. `timeoutSeconds` bounds each wait for
// the next bytes.
nlohmann::json relay(const nlohmann::json& message, const std::optional<std::string>& socketPath,
                     int timeoutSeconds = 60);

} // namespace tesk::extension
