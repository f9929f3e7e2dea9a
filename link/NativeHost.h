#pragma once
// The native-messaging host mode of the program's own executable. A
// Chromium-family browser or Firefox starts it for the companion extension;
// it then relays each length-prefixed message from standard input to the
// running program's socket and writes the reply back, and never becomes the
// desktop application. Also home of the shared log.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tesk::NativeHost {

// Messages from the browser must be 1 to 999,999 bytes long.
inline constexpr std::size_t messageLimit = 999999;

// The reply when the program is not running.
inline constexpr const char* notRunning = "{\"running\":false}";

// True when a browser started this process for its extension: an argument
// after the program path begins with "chrome-extension://" or is the Firefox
// add-on identifier.
bool isHostLaunch(const std::vector<std::string>& args);

// Is `parentPath` (the parent process's executable) one of the browsers?
bool startedByBrowser(const std::string& parentPath);
// The same for this process's parent.
bool startedByBrowser();

struct Streams {
    int input = 0;
    int output = 1;
    // The program's socket.
    std::string socketPath;
    // The parent's executable; none reads it from the parent process.
    std::optional<std::string> parentPath;
};

// The relay loop; returns the exit status: 0 when the browser closes the
// input, 1 when refused (not started by a browser) or on a length out of range.
int relay(const Streams& streams);

// The host mode of the entry point: relays with standard input and output
// and the program's socket, then ends the process.
[[noreturn]] void run();

// One message to the socket and its reply (up to and including its newline),
// or none when the program cannot be reached or says nothing.
std::optional<std::string> forward(const std::string& message, const std::string& socketPath);

// A log file larger than this (in bytes) begins again with the next line.
inline constexpr long long logLimit = 200000;

// Appends one line to the shared log: ISO 8601 UTC time, a space, the text.
// Only a regular file is written: a symbolic link or anything else at the
// log's place is left alone, and the call never waits on it.
void log(const std::string& line);
void log(const std::string& line, const std::string& logPath);

} // namespace tesk::NativeHost
