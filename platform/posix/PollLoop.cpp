/*
 * Runs callbacks on the thread that calls run. Each round empties the posted queue, fires the due
 * timers, then sleeps in poll until a descriptor is ready, the nearest timer falls due or the
 * eventfd is written. post and quit cut that sleep short through wake. The posted queue has a
 * mutex; the timer and watch maps have none, so they belong to the loop's thread.
 */
#include "platform/posix/PollLoop.h"
#include "platform/posix/LocalDate.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tesk::platform::posix {

PollLoop::PollLoop() {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

PollLoop::~PollLoop() {
    // Join before closing the eventfd: a worker's last post still writes to it. Destruction
    // therefore lasts as long as the slowest worker.
    for (auto& worker : workers_)
        if (worker.joinable()) worker.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

double PollLoop::mediaTime() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point PollLoop::now() const {
    return std::chrono::system_clock::now();
}

LocalDate PollLoop::today() const {
    return localToday();
}

void PollLoop::wake() {
    if (wakeFd_ < 0) return;
    std::uint64_t one = 1;
    // The eventfd adds writes up, so many wakes before a read end just one sleep. A full counter
    // makes the write fail, but the descriptor is then readable already.
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

void PollLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(postMutex_);
        posted_.push_back(std::move(work));
    }
    wake();
}

TimerId PollLoop::after(double seconds, std::function<void()> work) {
    TimerId id = nextId_++;
    timers_[id] = Timer{mediaTime() + std::max(0.0, seconds), 0, false, std::move(work)};
    return id;
}

// The tolerance is ignored, and the first call comes one interval from now.
TimerId PollLoop::every(double interval, double, std::function<void()> work) {
    TimerId id = nextId_++;
    timers_[id] = Timer{mediaTime() + interval, interval, true, std::move(work)};
    return id;
}

void PollLoop::cancel(TimerId timer) {
    timers_.erase(timer);
}

WatchId PollLoop::watch(int fd, Ready ready, std::function<void()> onReady) {
    WatchId id = nextId_++;
    watches_[id] = Watch{fd, ready, std::move(onReady)};
    return id;
}

void PollLoop::unwatch(WatchId watch) {
    watches_.erase(watch);
}

void PollLoop::background(std::function<void()> work) {
    workers_.emplace_back(std::move(work));
}

void PollLoop::quit() {
    quit_ = true;
    wake();
}

bool PollLoop::runPosted() {
    // The swap lets callbacks run without the lock, so they may post again; what they post waits
    // for the next round.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(postMutex_);
        batch.swap(posted_);
    }
    for (auto& work : batch)
        work();
    return !batch.empty();
}

bool PollLoop::runDueTimer() {
    double now = mediaTime();
    TimerId dueId = 0;
    double dueAt = 0;
    for (auto& [id, t] : timers_) {
        // The earliest due time wins; on a tie the strict comparison keeps the lower id, the one
        // created first. Ids start at 1, so 0 can mean "none found".
        if (t.due <= now && (dueId == 0 || t.due < dueAt)) {
            dueId = id;
            dueAt = t.due;
        }
    }
    if (dueId == 0) return false;
    auto& t = timers_[dueId];
    // Copied, and the timer rescheduled or erased before the call, because the callback may cancel
    // its own timer.
    auto callback = t.work;
    // With interval 1 and due 10, a call at 10.2 sets 11. A call at 13.5 sets 13.5 rather than 11,
    // so one more call follows at once and the other missed ticks are dropped.
    if (t.repeats)
        t.due = std::max(t.due + t.interval, now);
    else
        timers_.erase(dueId);
    callback();
    return true;
}

void PollLoop::run() {
    quit_ = false;
    while (!quit_) {
        runPosted();
        while (!quit_ && runDueTimer()) {
        }
        if (quit_) break;

        int timeout = -1;
        if (!timers_.empty()) {
            double next = timers_.begin()->second.due;
            for (auto& [id, t] : timers_)
                next = std::min(next, t.due);
            // Rounded up, so that poll does not return just before the timer is due and spin: 12.3
            // ms becomes 13.
            timeout = static_cast<int>(std::ceil(std::max(0.0, next - mediaTime()) * 1000));
        }
        {
            std::lock_guard lock(postMutex_);
            if (!posted_.empty()) timeout = 0;
        }
        std::vector<pollfd> fds;
        std::vector<WatchId> ids;
        // Slot 0 is the eventfd, so the watch in fds[i] has its id in ids[i - 1].
        fds.push_back({wakeFd_, POLLIN, 0});
        for (auto& [id, w] : watches_) {
            fds.push_back({w.fd, static_cast<short>(w.ready == Ready::read ? POLLIN : POLLOUT), 0});
            ids.push_back(id);
        }
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        if (fds[0].revents) {
            // Reading resets the counter; otherwise every later poll would return at once.
            std::uint64_t count = 0;
            [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof count);
        }
        for (std::size_t i = 1; i < fds.size() && !quit_; ++i) {
            // Errors and hang-ups set revents too, so the callback also runs for those.
            if (fds[i].revents == 0) continue;
            auto it = watches_.find(ids[i - 1]);
            if (it == watches_.end()) continue; // removed by an earlier callback
            auto callback = it->second.onReady;
            callback();
        }
    }
}

} // namespace tesk::platform::posix
