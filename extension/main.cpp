// tesk-extension: the extension relay as a command. It reads one JSON
// message on standard input (empty input is the empty message {}), relays it
// to the running program and prints the reply as one line of compact JSON.

#include "extension/Relay.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    nlohmann::json reply = tesk::extension::notRunning();
    bool blank = input.find_first_not_of(" \t\r\n") == std::string::npos;
    auto message = blank ? nlohmann::json::object() : nlohmann::json::parse(input, nullptr, false);
    if (!message.is_discarded())
        reply = tesk::extension::relay(message, tesk::extension::socketPath());
    std::string text;
    try {
        text = reply.dump();
    } catch (const nlohmann::json::exception&) {
        text = tesk::extension::notRunning().dump();
    }
    std::cout << text << '\n' << std::flush;
    return 0;
}
