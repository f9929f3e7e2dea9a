/*
 * Runs posted work, timers and descriptor callbacks on the calling thread against a virtual clock.
 * runOneStep() prefers posted work, then the earliest due timer, then a round of ready
 * descriptors; runUntilIdle() repeats it until nothing runs, and advance() alternates that with
 * jumps of the clock. run() chains such jumps until quit() is called or no timers and watches
 * remain. Only the posted queue is guarded by a mutex; timers, watches and clocks belong to the
 * thread driving the loop.
 */
#include "platform/sim/SimLoop.h"

#include <poll.h>


namespace tesk::platform::sim {

SimLoop::SimLoop() {
    // A fixed, ordinary moment: 2026-03-02 10:00:00 UTC.
    wall_ = std::chrono::system_clock::time_point(std::chrono::seconds(1772445600));
}

LocalDate SimLoop::today() const {
    using namespace std::chrono;
    // The offset is added before rounding down to days, so 23:30 UTC with an offset of 3600
    // already counts as the next day.
    auto local = floor<days>(wall_ + seconds(utcOffset_));
    year_month_day ymd{sys_days(local)};
    return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
}

void SimLoop::setWallClock(std::chrono::system_clock::time_point t, int utcOffsetSeconds) {
    wall_ = t;
    utcOffset_ = utcOffsetSeconds;
}

void SimLoop::post(std::function<void()> work) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(work));
}

TimerId SimLoop::after(double seconds, std::function<void()> work) {
    TimerId id = nextId_++;
    // A negative delay becomes due at once, but still fires from the loop, not from inside this
    // call.
    timers_[id] = Timer{media_ + std::max(0.0, seconds), 0, 0, false, std::move(work)};
    return id;
}

TimerId SimLoop::every(double interval, double tolerance, std::function<void()> work) {
    TimerId id = nextId_++;
    timers_[id] = Timer{media_ + interval, interval, tolerance, true, std::move(work)};
    return id;
}

void SimLoop::cancel(TimerId timer) { timers_.erase(timer); }

WatchId SimLoop::watch(int fd, Ready ready, std::function<void()> onReady) {
    WatchId id = nextId_++;
    watches_[id] = Watch{fd, ready, std::move(onReady)};
    return id;
}

void SimLoop::unwatch(WatchId watch) { watches_.erase(watch); }

void SimLoop::background(std::function<void()> work) {
    if (holdBackground_) {
        held_.push_back(std::move(work));
    } else {
        post(std::move(work));
    }
}

void SimLoop::releaseBackground() {
    // The list is emptied before the work runs, so work that queues more while holding is still on
    // waits for the next release.
    auto held = std::move(held_);
    held_.clear();
    for (auto& work : held) work();
}

void SimLoop::run() {
    quit_ = false;
    while (!quit_) {
        if (runUntilIdle() == 0) {
            if (timers_.empty() && watches_.empty()) break;
            // Jump to the next timer; with only watches left, wait for them.
            if (!timers_.empty()) {
                double next = timers_.begin()->second.due;
                for (auto& [id, t] : timers_) next = std::min(next, t.due);
                advance(next - media_);
            } else {
                // A real wait. The 100 ms limit matters because poll() does not wake for work
                // posted by another thread.
                std::vector<pollfd> fds;
                for (auto& [id, w] : watches_)
                    fds.push_back({w.fd, short(w.ready == Ready::read ? POLLIN : POLLOUT), 0});
                ::poll(fds.data(), fds.size(), 100);
            }
        }
    }
}

bool SimLoop::pollWatches() {
    if (watches_.empty()) return false;
    std::vector<std::pair<WatchId, pollfd>> fds;
    for (auto& [id, w] : watches_)
        fds.push_back({id, {w.fd, short(w.ready == Ready::read ? POLLIN : POLLOUT), 0}});
    std::vector<pollfd> raw;
    for (auto& f : fds) raw.push_back(f.second);
    if (::poll(raw.data(), raw.size(), 0) <= 0) return false;
    bool ran = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i].revents == 0) continue;
        auto it = watches_.find(fds[i].first);
        if (it == watches_.end()) continue; // removed by an earlier callback
        // Copied so that the callback may unwatch itself without destroying the function being
        // run.
        auto callback = it->second.onReady;
        callback();
        ran = true;
    }
    return ran;
}

bool SimLoop::runOneStep() {
    std::function<void()> work;
    {
        // The lock ends before the work runs; otherwise work that calls post() would lock the same
        // mutex twice.
        std::lock_guard lock(postMutex_);
        if (!posted_.empty()) {
            work = std::move(posted_.front());
            posted_.pop_front();
        }
    }
    if (work) {
        work();
        return true;
    }
    // The earliest due timer (ties in creation order).
    TimerId dueId = 0;
    double dueAt = 0;
    for (auto& [id, t] : timers_) {
        // The small slack admits rounding error in the summed times. The strict comparison keeps
        // the lower id on a tie, as the map is walked in id order.
        if (t.due <= media_ + 1e-12 && (dueId == 0 || t.due < dueAt)) {
            dueId = id;
            dueAt = t.due;
        }
    }
    if (dueId != 0) {
        auto& t = timers_[dueId];
        auto callback = t.work;
        if (t.repeats) {
            // Counting from the old due time keeps the ticks evenly spaced. Rescheduling or
            // erasing comes before the callback, which may then cancel this timer.
            t.due += t.interval;
        } else {
            timers_.erase(dueId);
        }
        callback();
        return true;
    }
    return pollWatches();
}

std::size_t SimLoop::runUntilIdle() {
    std::size_t count = 0;
    while (runOneStep()) {
        if (++count > 1000000) break; // a runaway loop in a test
    }
    return count;
}

void SimLoop::advance(double seconds) {
    double end = media_ + seconds;
    runUntilIdle();
    for (;;) {
        // With timers due at 1003 and 1007, advance(10) from 1000 stops at 1003, 1007 and 1010.
        // The search is repeated after each stop because callbacks may add or cancel timers.
        double next = end;
        for (auto& [id, t] : timers_) next = std::min(next, t.due);
        if (next > end) next = end;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(next - media_));
        media_ = next;
        runUntilIdle();
        if (media_ >= end) break;
    }
}

std::vector<SimLoop::TimerInfo> SimLoop::timers() const {
    std::vector<TimerInfo> out;
    for (auto& [id, t] : timers_) out.push_back({t.interval, t.tolerance, t.repeats});
    return out;
}

} // namespace tesk::platform::sim
