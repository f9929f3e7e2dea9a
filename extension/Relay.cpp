/*
 * Checks a message, turns it into text, makes one socket exchange and parses the answer, leaving
 * with the same fallback object at the first step that fails.
 */
#include "extension/Relay.h"

#include "link/SocketClient.h"
#include "platform/JsonInput.h"

namespace tesk::extension {

nlohmann::json notRunning() {
    return {{"running", false}};
}

nlohmann::json relay(const nlohmann::json& message, const std::optional<std::string>& path,
                     int timeoutSeconds) {
    if (!message.is_object() && !message.is_array()) return notRunning();
    // Writing the message walks it recursively: only a bounded one is sent.
    if (!platform::jsonDepthWithin(message)) return notRunning();
    std::string request;
    try {
        // dump() throws on a string that is not valid UTF-8; such a message counts as a failed
        // relay instead of ending the process.
        request = message.dump();
    } catch (const nlohmann::json::exception&) {
        return notRunning();
    }
    if (!path) return notRunning();

    auto received = SocketClient::exchange(*path, request, timeoutSeconds);
    if (!received) return notRunning();
    auto reply = platform::parseJsonInput(*received);
    if (!reply) return notRunning();
    return std::move(*reply);
}

} // namespace tesk::extension
