#include "link/Bridge.h"

#include "link/Browsers.h"
#include "link/Places.h"
#include "link/WriteAll.h"
#include "platform/JsonInput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tesk {

namespace {

using json = nlohmann::json;

// Each word's first letter upper case, the rest lower case (ASCII letters;
// other bytes are kept as they are).
std::string capitalised(const std::string& text) {
    std::string out = text;
    bool start = true;
    for (auto& c : out) {
        auto u = static_cast<unsigned char>(c);
        if (std::isspace(u)) {
            start = true;
            continue;
        }
        if (u < 0x80) c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
        start = false;
    }
    return out;
}

std::string encode(const json& reply) {
    try {
        return reply.dump();
    } catch (const json::exception&) {
        return "{}";
    }
}

std::string dirName(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

Bridge::Options Bridge::defaults() {
    Options options;
    options.socketPath = Places::socketPath().value_or("");
    options.home = Places::home().value_or("");
    if (auto self = path(::getpid())) {
        options.executable = *self;
        options.peers = {*self, dirName(*self) + "/tesk-extension"};
        char resolved[PATH_MAX];
        if (::realpath(options.peers[1].c_str(), resolved)) options.peers[1] = resolved;
        options.extensionDir = Browsers::extensionDir(dirName(*self));
    }
    return options;
}

Bridge::Bridge(platform::Loop& loop, Options options) : loop_(loop), options_(std::move(options)) {}

Bridge::~Bridge() {
    alive_.reset();
    while (!connections_.empty())
        close(connections_.begin()->first);
    if (source_) loop_.unwatch(*source_);
    if (retry_) loop_.cancel(retry_);
    if (fd_ >= 0) ::close(fd_);
}

const std::map<std::string, std::vector<std::string>>& Bridge::browsers() {
    // Application identifiers as the desktop reports them: the desktop file
    // (or application id) of each browser's packages.
    static const std::map<std::string, std::vector<std::string>> table{
        {"chrome", {"google-chrome", "google-chrome-beta", "google-chrome-unstable"}},
        {"edge", {"microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev"}},
        {"brave", {"brave-browser"}},
        {"firefox", {"firefox", "firefox-esr", "org.mozilla.firefox"}},
        {"arc", {}},
        {"opera", {"opera"}},
        {"vivaldi", {"vivaldi-stable"}},
        {"chromium", {"chromium", "chromium-browser", "org.chromium.Chromium"}},
        {"safari", {}},
    };
    return table;
}

const std::map<std::string, std::vector<std::string>>& Bridge::macBrowsers() {
    static const std::map<std::string, std::vector<std::string>> table{
        {"chrome", {"com.google.Chrome", "com.google.Chrome.beta", "com.google.Chrome.canary"}},
        {"edge", {"com.microsoft.edgemac"}},
        {"brave", {"com.brave.Browser"}},
        {"firefox", {"org.mozilla.firefox", "org.mozilla.firefoxdeveloperedition"}},
        {"arc", {"company.thebrowser.Browser"}},
        {"opera", {"com.operasoftware.Opera"}},
        {"vivaldi", {"com.vivaldi.Vivaldi"}},
        {"chromium", {"org.chromium.Chromium"}},
        {"safari", {"com.apple.Safari"}},
    };
    return table;
}

std::optional<std::string> Bridge::path(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    char buffer[4096];
    auto link = "/proc/" + std::to_string(pid) + "/exe";
    auto n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n < 1 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool Bridge::start() {
    registerManifests();
    if (fd_ >= 0) return true;

    // The socket's folder is the user's alone; the socket file is 0600 too.
    auto folder = dirName(options_.socketPath);
    Places::makeFolders(folder, 0700);
    ::chmod(folder.c_str(), 0700);
    ::unlink(options_.socketPath.c_str());

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that does not fit the address would bind somewhere else; such
    // a socket is not served at all.
    if (options_.socketPath.empty() || options_.socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, options_.socketPath.data(), options_.socketPath.size());

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    ::chmod(options_.socketPath.c_str(), 0600);
    fd_ = fd;
    listen();
    return true;
}

void Bridge::listen() {
    std::weak_ptr<int> alive = alive_;
    source_ = loop_.watch(fd_, platform::Loop::Ready::read, [this, alive] {
        if (!alive.expired()) accept();
    });
}

bool Bridge::allowed(int fd) const {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return false;
    // Another user's process is refused whatever it runs: the path alone
    // would let anyone who can start a copy of our executable talk to us.
    if (peer.uid != ::geteuid()) return false;
    auto peerPath = path(peer.pid);
    if (!peerPath) return false;
    for (auto& p : options_.peers)
        if (!p.empty() && p == *peerPath) return true;
    return false;
}

void Bridge::accept() {
    for (;;) {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The pending connection keeps the listener readable, so
                // watching it now would call here again at once, for ever.
                // Rest a moment instead and try again when a descriptor may
                // have been freed; the connection waits in the backlog.
                if (source_) loop_.unwatch(*source_);
                source_.reset();
                std::weak_ptr<int> alive = alive_;
                retry_ = loop_.after(acceptRetry, [this, alive] {
                    if (alive.expired()) return;
                    retry_ = 0;
                    listen();
                    accept();
                });
            }
            return; // nothing pending, or a failure: wait for the next
        }
        if (!allowed(fd)) {
            ::close(fd); // no read, no reply, no log line
            continue;
        }
        ConnectionId id = nextConnection_++;
        auto& connection = connections_[id];
        connection.fd = fd;
        connection.connected = connection.heard = loop_.mediaTime();
        std::weak_ptr<int> alive = alive_;
        connection.watch = loop_.watch(fd, platform::Loop::Ready::read, [this, alive, id] {
            if (!alive.expired()) readFrom(id);
        });
        watchReadLimits(id);
    }
}

void Bridge::watchReadLimits(ConnectionId id) {
    // One timer per connection, set for the nearer of the two limits. Bytes
    // that come in between only move `heard`; when the timer fires before the
    // idle limit has really passed, it is set again for what is left.
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    auto& connection = found->second;
    double due =
        std::min(connection.heard + options_.readIdle, connection.connected + options_.readTotal);
    std::weak_ptr<int> alive = alive_;
    connection.timer = loop_.after(std::max(0.0, due - loop_.mediaTime()), [this, alive, id] {
        if (alive.expired()) return;
        auto it = connections_.find(id);
        if (it == connections_.end() || !it->second.reading) return;
        auto& c = it->second;
        c.timer = 0;
        double now = loop_.mediaTime();
        if (now < c.heard + options_.readIdle && now < c.connected + options_.readTotal) {
            watchReadLimits(id);
            return;
        }
        finishReading(id); // a limit ends the request like the end of input
    });
}

void Bridge::readFrom(ConnectionId id) {
    auto it = connections_.find(id);
    if (it == connections_.end() || !it->second.reading) return;
    auto& c = it->second;
    char chunk[65536];
    for (;;) {
        std::size_t room = requestLimit - c.received.size();
        if (room == 0) break;
        auto n = ::recv(c.fd, chunk, std::min(room, sizeof chunk), 0);
        if (n > 0) {
            c.heard = loop_.mediaTime();
            auto before = c.received.size();
            c.received.append(chunk, static_cast<std::size_t>(n));
            if (c.received.find('\n', before) != std::string::npos) break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return; // wait for more
        if (n < 0 && errno == EINTR) continue;
        break; // end of input or an error
    }
    finishReading(id);
}

void Bridge::finishReading(ConnectionId id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    auto& c = it->second;
    c.reading = false;
    if (c.watch) loop_.unwatch(c.watch);
    c.watch = 0;
    if (c.timer) loop_.cancel(c.timer);
    c.timer = 0;

    // Malformed, nested too deeply to handle safely or not an object: the
    // empty request, which gets the "unknown" reply.
    auto parsed = platform::parseJsonInput(c.received);
    json request = parsed && parsed->is_object() ? std::move(*parsed) : json::object();
    c.received.clear();
    c.received.shrink_to_fit();

    std::weak_ptr<int> alive = alive_;
    handle(request, [this, alive, id](json reply) {
        if (!alive.expired()) send(id, reply);
    });
}

void Bridge::send(ConnectionId id, const json& reply) {
    auto it = connections_.find(id);
    if (it == connections_.end() || it->second.replied) return;
    auto& c = it->second;
    c.replied = true;
    c.unsent = encode(reply) + "\n";
    flush(id);
}

void Bridge::flush(ConnectionId id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    auto& c = it->second;
    while (!c.unsent.empty()) {
        // MSG_NOSIGNAL: a client that has gone must not end the program.
        auto n = ::send(c.fd, c.unsent.data(), c.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.unsent.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A large reply to a slow reader: finish when it can take more.
            if (!c.watch) {
                std::weak_ptr<int> alive = alive_;
                c.watch = loop_.watch(c.fd, platform::Loop::Ready::write, [this, alive, id] {
                    if (!alive.expired()) flush(id);
                });
            }
            return;
        }
        break; // the client has gone: the reply is lost
    }
    close(id);
}

void Bridge::close(ConnectionId id) {
    auto it = connections_.find(id);
    if (it == connections_.end()) return;
    auto& c = it->second;
    if (c.watch) loop_.unwatch(c.watch);
    if (c.timer) loop_.cancel(c.timer);
    ::close(c.fd);
    connections_.erase(it);
}

void Bridge::handle(const json& request, std::function<void(json)> reply) {
    // Whatever the callbacks do, the reply goes out once.
    auto once = std::make_shared<std::function<void(json)>>(std::move(reply));
    auto answer = [once](json r) {
        if (!*once) return;
        auto f = std::move(*once);
        *once = nullptr;
        f(std::move(r));
    };

    std::string type;
    if (request.is_object())
        if (auto t = request.find("type"); t != request.end() && t->is_string())
            type = t->get<std::string>();

    if (type == "extension") {
        bool on = true;
        if (auto o = request.find("on"); o != request.end() && o->is_boolean()) on = o->get<bool>();
        if (auto b = request.find("browser"); b != request.end() && b->is_string()) {
            auto ids = browsers().find(b->get<std::string>());
            if (ids != browsers().end()) {
                for (auto& identifier : ids->second) {
                    if (on)
                        extensionIn_[identifier] = loop_.mediaTime();
                    else
                        extensionIn_.erase(identifier);
                }
            }
        }
        if (auto t = request.find("tesked"); t != request.end() && t->is_object()) {
            auto day = t->find("day");
            auto words = t->find("words");
            bool valid =
                day != t->end() && day->is_string() && words != t->end() && words->is_array();
            std::vector<std::string> list;
            if (valid) {
                for (auto& w : *words) {
                    if (!w.is_string()) {
                        valid = false;
                        break;
                    }
                    list.push_back(w.get<std::string>());
                }
            }
            if (valid && tesked) tesked(day->get<std::string>(), list);
        }
        Account state = account ? account() : Account{};
        answer({{"ok", true},
                {"app", "tesk"},
                {"signedIn", state.signedIn},
                {"anonymous", state.anonymous}});
        return;
    }

    if (type == "link") {
        std::string name = "your browser";
        if (auto b = request.find("browser"); b != request.end() && b->is_string())
            name = b->get<std::string>();
        name = capitalised(name);
        std::weak_ptr<int> alive = alive_;
        auto decided = [this, alive, answer](bool allowed) {
            if (!allowed || alive.expired()) {
                answer({{"ok", false}, {"message", "Not allowed in Tesk on this Mac."}});
                return;
            }
            if (!handoff) {
                answer({{"ok", false}, {"message", "Tesk on this Mac couldn't link right now."}});
                return;
            }
            handoff([answer](std::optional<std::string> code, std::optional<std::string> message) {
                if (code) {
                    answer({{"ok", true}, {"code", *code}});
                    return;
                }
                answer(
                    {{"ok", false},
                     {"message", message.value_or("Tesk on this Mac couldn't link right now.")}});
            });
        };
        if (!ask) {
            decided(false);
            return;
        }
        ask("Sign in the Tesk extension?",
            "The Tesk extension in " + name +
                " asks to sign in to the account Tesk uses on this Mac. It gets its own sign-in, "
                "so "
                "it tesks your words on the pages you read.",
            "Allow", "Don't allow", decided);
        return;
    }

    if (type == "voice") {
        std::optional<json> set;
        if (auto s = request.find("set"); s != request.end() && s->is_object()) set = *s;
        if (!voice) {
            answer({{"ok", true}});
            return;
        }
        voice(set, [answer](std::optional<json> profile) {
            // The profile is the page's value: one nested too deeply to
            // write out safely is left out like a missing one.
            if (profile && profile->is_object() && platform::jsonDepthWithin(*profile))
                answer({{"ok", true}, {"profile", *profile}});
            else
                answer({{"ok", true}});
        });
        return;
    }

    answer({{"ok", false}, {"message", "unknown"}});
}

std::set<std::string> Bridge::browsersWithExtension() const {
    std::set<std::string> out;
    double now = loop_.mediaTime();
    for (auto& [identifier, at] : extensionIn_)
        if (now - at < extensionLifetime) out.insert(identifier);
    return out;
}

void Bridge::registerManifests() const {
    if (!options_.executable || options_.executable->empty() || options_.home.empty()) return;
    auto stores = Browsers::storeIDs(options_.extensionDir);
    auto chromium = Browsers::chromiumManifest(*options_.executable, stores);
    for (auto& folder : Browsers::chromiumHostFolders(options_.home))
        write(chromium, folder);
    if (Browsers::firefoxPresent(options_.home))
        write(Browsers::firefoxManifest(*options_.executable),
              Browsers::firefoxHostFolder(options_.home));
}

bool Bridge::write(const json& manifest, const std::string& folder) {
    Places::makeFolders(folder);
    std::string text;
    try {
        text = manifest.dump(2) + "\n";
    } catch (const json::exception&) {
        return false;
    }
    // Written beside and moved into place, so a browser never reads half a file.
    return replaceFile(folder + "/" + Browsers::manifestName(), text, 0644);
}

} // namespace tesk
