// tesk-extension: the extension relay as a command. It reads one JSON
// message on standard input (empty input is the empty message {}), relays it
// to the running program and prints the reply as one line of compact JSON.

#include "extension/Relay.h"
#include "link/Places.h"
#include "link/WriteAll.h"
#include "platform/JsonInput.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <unistd.h>

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    std::string input;
    char chunk[65536];
    for (;;) {
        auto n = ::read(0, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        input.append(chunk, static_cast<std::size_t>(n));
    }
    // Input that is not JSON, or nests too deeply to read safely, is not sent.
    nlohmann::json reply = tesk::extension::notRunning();
    bool blank = input.find_first_not_of(" \t\r\n") == std::string::npos;
    auto message =
        blank ? std::optional(nlohmann::json::object()) : tesk::platform::parseJsonInput(input);
    if (message) reply = tesk::extension::relay(*message, tesk::Places::socketPath());
    std::string text;
    try {
        text = reply.dump();
    } catch (const nlohmann::json::exception&) {
        text = tesk::extension::notRunning().dump();
    }
    text += '\n';
    tesk::writeAll(1, text);
    return 0;
}
