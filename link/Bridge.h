#pragma once
// The local socket that the browser extensions reach the running program
// through. One exchange per connection: one JSON request line in, one JSON
// reply line out. Only this program's own executable (its native-messaging
// host mode) and the extension relay executable may connect, and only when
// they run as the same user as the program.
//
// Everything runs on the main loop. Requests are read without blocking it: a
// client that says nothing for the idle limit, or is still sending at the
// total limit, holds only its own connection, whose request then ends there.
// Replies never raise SIGPIPE. When the process runs out of descriptors the
// listener is left alone for a moment instead of being polled in a loop.

#include "platform/Loop.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tesk {

class Bridge {
public:
    struct Account {
        bool signedIn = false;
        bool anonymous = false;
    };

    struct Options {
        // The socket file.
        std::string socketPath;
        // Executables allowed to connect (full paths, symbolic links resolved).
        std::vector<std::string> peers;
        // The home folder under which the browsers keep their settings.
        std::string home;
        // The executable that the manifests name; none writes no manifests.
        std::optional<std::string> executable;
        // The resources' "extension" folder (stores.json, the Firefox package).
        std::optional<std::string> extensionDir;
        // How long a connection may stay silent while it sends its request,
        // and how long it may take for the whole request.
        double readIdle = 10.0;
        double readTotal = 30.0;
    };
    // The running program's options: the socket under the runtime directory,
    // this executable and the extension relay beside it as the peers.
    static Options defaults();

    static constexpr std::size_t requestLimit = 1048576;
    // How long the listener rests after accept() ran out of descriptors.
    static constexpr double acceptRetry = 0.25;
    // How long an "extension" report keeps a browser live.
    static constexpr double extensionLifetime = 90.0;

    Bridge(platform::Loop& loop, Options options);
    // Stops listening and closes every connection, answered or not.
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // The controller's five callbacks; replace them before start().
    std::function<Account()> account = [] { return Account{}; };
    std::function<void(
        std::function<void(std::optional<std::string> code, std::optional<std::string> message)>)>
        handoff = [](auto done) { done(std::nullopt, std::nullopt); };
    std::function<void(std::optional<nlohmann::json> set,
                       std::function<void(std::optional<nlohmann::json> profile)>)>
        voice = [](auto, auto done) { done(std::nullopt); };
    std::function<void(const std::string& day, const std::vector<std::string>& words)> tesked =
        [](auto&, auto&) {};
    std::function<void(const std::string& title, const std::string& text, const std::string& yes,
                       const std::string& no, std::function<void(bool)> done)>
        ask = [](auto&, auto&, auto&, auto&, auto done) { done(false); };

    // Writes the browsers' native-messaging manifests and starts listening.
    // False when nothing listens (the program then has no extension link).
    bool start();
    bool listening() const { return fd_ >= 0; }

    // Handles one request; `reply` is called exactly once, now or later. A
    // request read from the socket is a JSON object nested at most
    // platform::MaxJsonDepth deep (deeper ones are read as malformed).
    void handle(const nlohmann::json& request, std::function<void(nlohmann::json)> reply);

    // Application identifiers whose extension reported itself on within the
    // last 90 seconds.
    std::set<std::string> browsersWithExtension() const;

    // The executable of a process, or none.
    static std::optional<std::string> path(pid_t pid);

    // Browser names that extensions send → the application identifiers they
    // stand for on this desktop.
    static const std::map<std::string, std::vector<std::string>>& browsers();
    // The same for macOS bundle identifiers, kept as data.
    static const std::map<std::string, std::vector<std::string>>& macBrowsers();

    // Writes the Chromium-family manifest into every installed Chromium-family
    // browser's folder and the Firefox one when Firefox is there.
    void registerManifests() const;
    // Writes one manifest as NativeHostName + ".json" into `folder`.
    static bool write(const nlohmann::json& manifest, const std::string& folder);

    // The number of connections held open now (for tests).
    std::size_t openConnections() const { return connections_.size(); }

private:
    struct Connection {
        int fd = -1;
        std::string received;
        std::string unsent;
        platform::WatchId watch = 0;
        platform::TimerId timer = 0;
        double connected = 0; // when it was accepted
        double heard = 0;     // when its last bytes came
        bool reading = true;
        bool replied = false;
    };
    using ConnectionId = std::uint64_t;

    void listen();
    void accept();
    bool allowed(int fd) const;
    void watchReadLimits(ConnectionId id);
    void readFrom(ConnectionId id);
    void finishReading(ConnectionId id);
    void send(ConnectionId id, const nlohmann::json& reply);
    void flush(ConnectionId id);
    void close(ConnectionId id);

    platform::Loop& loop_;
    Options options_;
    int fd_ = -1;
    std::optional<platform::WatchId> source_;
    platform::TimerId retry_ = 0; // set while the listener rests
    std::map<std::string, double> extensionIn_;
    std::map<ConnectionId, Connection> connections_;
    ConnectionId nextConnection_ = 1;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tesk
