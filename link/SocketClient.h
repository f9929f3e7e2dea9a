#pragma once
// The client's side of one exchange with the program's socket, shared by the
// native-messaging host mode and the extension relay: connect, write one
// request line, read one reply line, close.

#include <optional>
#include <string>
#include <string_view>

namespace tesk::SocketClient {

// Connects to the socket at `path`, writes `request` followed by a newline
// and reads until the reply ends with a newline or the program closes the
// connection. `idleSeconds` bounds each wait for the next bytes (the reply so
// far is kept when it runs out); without it the client waits as long as the
// program takes. Returns everything received, or none when the socket cannot
// be reached, the request cannot be written or nothing comes back.
std::optional<std::string> exchange(const std::string& path, std::string_view request,
                                    std::optional<int> idleSeconds = std::nullopt);

} // namespace tesk::SocketClient
