// tesk-socket-soak: many clients at once against the running program's
// socket. Most clients send the requests that the browsers' host mode sends
// and check each reply; some connect and then say nothing (the program must
// still answer them once its read limit passes, and meanwhile serve
// everyone else); some hang up in the middle of their request or before
// reading the reply (the program must shrug that off).
//
// The program only talks to its own executable and to the extension relay
// beside it, so the soak runs this client as that relay (bench/soak/soak.sh
// sets that up in a scratch folder).
//
// Usage: tesk-socket-soak [--socket PATH] [--requests N] [--clients N]
//                         [--silent N] [--wait SECONDS]
//   --requests  requests in all (default 10000), shared by the clients that
//               talk; one in ten of them hangs up (half of those half-way
//               through the request, half before the reply)
//   --clients   concurrent clients (default 20), of which --silent (default
//               2) only open connections and say nothing, one after another,
//               while the others have requests left
//   --wait      the longest a client waits for a reply (default 30)
// Prints one JSON object with the counts and reply times; exits 0 when
// every request that expected a reply got a well-formed one in time.

#include "link/Places.h"
#include "link/WriteAll.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string socket;
    int requests = 10000;
    int clients = 20;
    int silent = 2;
    int wait = 30;
};

struct Tally {
    std::mutex lock;
    int answered = 0;       // well-formed replies to valid requests
    int silentAnswered = 0; // silent clients answered "unknown" after the read limit
    int hungUp = 0;         // hang-ups done
    int refused = 0;        // connections refused or reset before a reply
    int stuck = 0;          // no reply within the wait
    int wrong = 0;          // a reply that is not what the request asks for
    std::vector<double> replyMs;
    std::vector<double> silentMs;
    std::string firstProblem;

    void problem(const std::string& what) {
        if (firstProblem.empty()) firstProblem = what;
    }
};

int connectTo(const Options& options) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (options.socket.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, options.socket.data(), options.socket.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval timeout{options.wait, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The listener's backlog is small: under load a connect may be refused
    // for a moment (EAGAIN on a local socket); try again briefly.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (errno != EAGAIN && errno != EINTR) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return -1;
}

// Reads one reply line; "" with `timedOut` set when the wait ran out.
std::string readReply(int fd, bool& timedOut) {
    std::string reply;
    char chunk[4096];
    timedOut = false;
    while (reply.empty() || reply.back() != '\n') {
        auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            timedOut = true;
            break;
        }
        if (n <= 0) break;
        reply.append(chunk, static_cast<std::size_t>(n));
    }
    return reply;
}

// The requests a browser's host mode relays, in turn.
std::string request(int n) {
    switch (n % 5) {
    case 0:
    case 1:
        return R"({"type":"extension","browser":"chrome","on":true})";
    case 2:
        return R"({"type":"extension","browser":"firefox","tesked":{"day":"2024-05-01","words":["file","edit","window"]}})";
    case 3:
        return R"({"type":"voice"})";
    default:
        return R"({"type":"nothing-known"})";
    }
}

bool replyFits(int n, const nlohmann::json& reply) {
    if (!reply.is_object() || !reply.contains("ok")) return false;
    switch (n % 5) {
    case 0:
    case 1:
    case 2:
        return reply["ok"] == true && reply.value("app", "") == "tesk";
    case 3:
        return reply["ok"] == true;
    default:
        return reply["ok"] == false && reply.value("message", "") == "unknown";
    }
}

void validExchange(const Options& options, int n, Tally& tally) {
    auto started = Clock::now();
    int fd = connectTo(options);
    if (fd < 0) {
        std::lock_guard guard(tally.lock);
        ++tally.refused;
        tally.problem("connect: " + std::string(std::strerror(errno)));
        return;
    }
    bool sent = tesk::writeAll(fd, request(n) + "\n");
    bool timedOut = false;
    std::string reply = sent ? readReply(fd, timedOut) : std::string();
    ::close(fd);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    auto parsed = nlohmann::json::parse(reply, nullptr, false);
    std::lock_guard guard(tally.lock);
    if (timedOut) {
        ++tally.stuck;
        tally.problem("no reply within the wait to " + request(n));
    } else if (reply.empty()) {
        ++tally.refused;
        tally.problem("connection closed without a reply to " + request(n));
    } else if (!replyFits(n, parsed)) {
        ++tally.wrong;
        tally.problem("reply " + reply + " to " + request(n));
    } else {
        ++tally.answered;
        tally.replyMs.push_back(ms);
    }
}

void silentExchange(const Options& options, Tally& tally) {
    auto started = Clock::now();
    int fd = connectTo(options);
    if (fd < 0) {
        std::lock_guard guard(tally.lock);
        ++tally.refused;
        return;
    }
    bool timedOut = false;
    std::string reply = readReply(fd, timedOut);
    ::close(fd);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    auto parsed = nlohmann::json::parse(reply, nullptr, false);
    std::lock_guard guard(tally.lock);
    if (timedOut) {
        ++tally.stuck;
        tally.problem("a silent client was never answered");
    } else if (parsed.is_object() && parsed.value("message", "") == "unknown") {
        ++tally.silentAnswered;
        tally.silentMs.push_back(ms);
    } else {
        ++tally.wrong;
        tally.problem("reply to a silent client: " + reply);
    }
}

void hangupExchange(const Options& options, int n, Tally& tally) {
    int fd = connectTo(options);
    if (fd < 0) {
        std::lock_guard guard(tally.lock);
        ++tally.refused;
        return;
    }
    auto line = request(n) + "\n";
    // Every other one stops half-way through its request; the rest send it
    // whole and leave before the reply.
    if (n % 2 == 0) line.resize(line.size() / 2);
    tesk::writeAll(fd, line);
    ::close(fd);
    std::lock_guard guard(tally.lock);
    ++tally.hungUp;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[at];
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return false;
        std::string v = argv[++i];
        try {
            if (a == "--socket")
                options.socket = v;
            else if (a == "--requests")
                options.requests = std::stoi(v);
            else if (a == "--clients")
                options.clients = std::stoi(v);
            else if (a == "--silent")
                options.silent = std::stoi(v);
            else if (a == "--wait")
                options.wait = std::stoi(v);
            else
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return options.clients > options.silent && options.silent >= 0 && options.requests > 0 &&
           options.wait > 0;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    Options options;
    options.socket = tesk::Places::socketPath().value_or("");
    if (!parse(argc, argv, options) || options.socket.empty()) {
        std::fprintf(stderr, "usage: tesk-socket-soak [--socket PATH] [--requests N] "
                             "[--clients N] [--silent N] [--wait SECONDS]\n");
        return 2;
    }

    Tally tally;
    std::atomic<int> next{0};
    auto started = Clock::now();
    std::vector<std::thread> clients;
    // The silent clients keep one silent connection open after another for
    // as long as the others have requests to send; every tenth request of
    // the others hangs up instead of waiting for its reply.
    for (int c = 0; c < options.clients; ++c) {
        bool silent = c < options.silent;
        clients.emplace_back([&, silent] {
            if (silent) {
                while (next.load() < options.requests)
                    silentExchange(options, tally);
                return;
            }
            for (;;) {
                int n = next.fetch_add(1);
                if (n >= options.requests) return;
                if (n % 10 == 9)
                    hangupExchange(options, n / 10, tally);
                else
                    validExchange(options, n, tally);
            }
        });
    }
    for (auto& t : clients)
        t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    nlohmann::json out = {{"requests", options.requests},
                          {"clients", options.clients},
                          {"seconds", seconds},
                          {"answered", tally.answered},
                          {"silentAnswered", tally.silentAnswered},
                          {"hungUp", tally.hungUp},
                          {"refused", tally.refused},
                          {"stuck", tally.stuck},
                          {"wrong", tally.wrong},
                          {"replyMsP50", percentile(tally.replyMs, 0.50)},
                          {"replyMsP95", percentile(tally.replyMs, 0.95)},
                          {"replyMsP99", percentile(tally.replyMs, 0.99)},
                          {"replyMsMax", percentile(tally.replyMs, 1.0)},
                          {"silentAnsweredAfterMs", percentile(tally.silentMs, 0.5)}};
    if (!tally.firstProblem.empty()) out["firstProblem"] = tally.firstProblem;
    std::printf("%s\n", out.dump().c_str());
    bool good = tally.stuck == 0 && tally.wrong == 0 && tally.refused == 0 &&
                tally.answered + tally.hungUp == options.requests;
    return good ? 0 : 1;
}
