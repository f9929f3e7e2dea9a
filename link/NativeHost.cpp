#include "link/NativeHost.h"

#include "link/Bridge.h"
#include "link/Places.h"
#include "link/SocketClient.h"
#include "link/WriteAll.h"
#include "platform/JsonInput.h"
#include "tesk/Config.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::NativeHost {

namespace {

// Reads up to `size` bytes, fewer only at the end of the input or on an error.
std::size_t readFully(int fd, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        auto n = ::read(fd, into + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return got;
}

std::string fileName(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The message's "type" for the log line; "?" when it has none, is not JSON
// or nests too deeply to read.
std::string messageType(const std::string& message) {
    auto parsed = platform::parseJsonInput(message);
    if (parsed && parsed->is_object())
        if (auto t = parsed->find("type"); t != parsed->end() && t->is_string())
            return t->get<std::string>();
    return "?";
}

} // namespace

bool isHostLaunch(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].rfind("chrome-extension://", 0) == 0) return true;
        if (args[i] == build::FirefoxExtensionID) return true;
    }
    return false;
}

bool startedByBrowser(const std::string& parentPath) {
    static const char* texts[] = {"Google Chrome", "Chromium", "Microsoft Edge", "Brave Browser",
                                  "Arc.app",       "Vivaldi",  "Opera",          "Firefox"};
    for (auto text : texts)
        if (parentPath.find(text) != std::string::npos) return true;
    // The browsers' executables on Linux: chrome, chromium, msedge, brave,
    // vivaldi-bin, opera, firefox, firefox-esr.
    static const char* names[] = {"chrome",  "chromium", "msedge", "brave",
                                  "vivaldi", "opera",    "firefox"};
    auto name = fileName(parentPath);
    for (std::string n : names)
        if (name == n || name.rfind(n + "-", 0) == 0) return true;
    return false;
}

bool startedByBrowser() {
    return startedByBrowser(Bridge::path(::getppid()).value_or(""));
}

std::optional<std::string> forward(const std::string& message, const std::string& socketPath) {
    // The host waits as long as the program takes (a "link" waits for the user).
    return SocketClient::exchange(socketPath, message);
}

int relay(const Streams& streams) {
    auto parent = streams.parentPath ? *streams.parentPath : Bridge::path(::getppid()).value_or("");
    if (!startedByBrowser(parent)) {
        log("refused: started by " + (parent.empty() ? std::string("?") : parent));
        return 1;
    }
    for (;;) {
        unsigned char prefix[4];
        if (readFully(streams.input, reinterpret_cast<char*>(prefix), 4) < 4) return 0;
        std::uint32_t n = std::uint32_t(prefix[0]) | (std::uint32_t(prefix[1]) << 8) |
                          (std::uint32_t(prefix[2]) << 16) | (std::uint32_t(prefix[3]) << 24);
        if (n == 0 || n > messageLimit) return 1;
        std::string message(n, '\0');
        message.resize(readFully(streams.input, message.data(), n));

        auto reply = forward(message, streams.socketPath);
        if (!reply) {
            log(messageType(message) + ": Tesk isn't running");
            reply = notRunning;
        }
        if (!reply->empty() && reply->back() == '\n') reply->pop_back();

        auto size = static_cast<std::uint32_t>(reply->size());
        unsigned char length[4] = {static_cast<unsigned char>(size & 0xFF),
                                   static_cast<unsigned char>((size >> 8) & 0xFF),
                                   static_cast<unsigned char>((size >> 16) & 0xFF),
                                   static_cast<unsigned char>((size >> 24) & 0xFF)};
        // A browser that has gone cannot be answered; that ends the host.
        if (!writeAll(streams.output, std::string_view(reinterpret_cast<const char*>(length), 4)) ||
            !writeAll(streams.output, *reply))
            return 0;
    }
}

void run() {
    // A browser that closes the pipe must end the host through a failed
    // write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    Streams streams;
    streams.socketPath = Places::socketPath().value_or("");
    std::exit(relay(streams));
}

void log(const std::string& line) {
    if (auto path = Places::logPath()) log(line, *path);
}

void log(const std::string& line, const std::string& logPath) {
    auto slash = logPath.rfind('/');
    if (slash != std::string::npos && slash > 0) Places::makeFolders(logPath.substr(0, slash));

    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    auto text = std::string(stamp) + " " + line + "\n";

    // Whatever sits at the log's place must neither stall the caller nor
    // redirect its lines: the open does not wait (a FIFO without a reader
    // fails at once), does not follow a final symbolic link, and only a
    // regular file is written.
    int fd = ::open(logPath.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Above the limit the file begins again with this line. It is emptied
        // through the descriptor just checked, so no other file is touched.
        bool room = st.st_size <= logLimit || ::ftruncate(fd, 0) == 0;
        if (room) writeAll(fd, text); // one write per line, appended as a whole
    }
    ::close(fd);
}

} // namespace tesk::NativeHost
