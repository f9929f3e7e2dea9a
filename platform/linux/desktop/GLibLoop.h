#pragma once
// The program's main loop on GLib's default main context, the one GTK and
// GDBus dispatch on, so timers, descriptors, posted work and desktop events
// all run on one thread in one loop.
//
// Timers run at default priority. A repeating timer whose interval is a
// whole number of seconds and whose tolerance is at least a second goes to
// g_timeout_add_seconds, which lets GLib group wake-ups; every other timer is
// exact to the millisecond and its tolerance is ignored. Background work runs
// on a small GThreadPool; it comes back with post().

#include "platform/Loop.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GThreadPool GThreadPool;
typedef struct _GSource GSource;

namespace tesk::platform::linuxdesktop {

class GLibLoop final : public Loop {
public:
    // `workers` is the size of the background pool.
    explicit GLibLoop(int workers = 2);
    ~GLibLoop() override;
    GLibLoop(const GLibLoop&) = delete;
    GLibLoop& operator=(const GLibLoop&) = delete;

    double mediaTime() const override;
    std::chrono::system_clock::time_point now() const override;
    LocalDate today() const override;

    // Safe to call from any thread.
    void post(std::function<void()> work) override;
    TimerId after(double seconds, std::function<void()> work) override;
    TimerId every(double interval, double tolerance, std::function<void()> work) override;
    void cancel(TimerId timer) override;
    WatchId watch(int fd, Ready ready, std::function<void()> onReady) override;
    void unwatch(WatchId watch) override;
    // Safe to call from any thread.
    void background(std::function<void()> work) override;
    void run() override;
    // Safe to call from any thread.
    void quit() override;

    // Waits for the background work to end and drops the work posted but
    // not run; background work asked for later does not run. For owners
    // whose objects that work uses go away before this loop does.
    void finishBackground();

    // Whether the last repeating timer went to whole-second scheduling; for
    // tests of the tolerance rule.
    bool lastTimerCoarse() const { return lastCoarse_; }

    struct Source; // a callback of a timer or watch, owned by its GSource

private:
    static int dispatchPosted(void* self);

public:
    // For the dispatch of a one-shot timer: it no longer needs cancelling.
    void forgetFired(std::uint64_t id);

private:
    std::uint64_t add(Source* source, unsigned gsourceId);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GThreadPool* pool_ = nullptr;
    std::map<std::uint64_t, unsigned> sources_; // our id → GLib source id
    std::uint64_t nextId_ = 1;
    bool lastCoarse_ = false;

    std::mutex postMutex_;
    std::deque<std::function<void()>> posted_;
    GSource* postSource_ = nullptr; // attached while posted work waits
    bool closing_ = false;
};

} // namespace tesk::platform::linuxdesktop
