/*
 * Runs timers, descriptor watches and posted work on GLib's default main context, and background
 * work on a thread pool. Each timer or watch is a Source owned by its GLib source, while sources_
 * maps our ids to GLib's so that cancel() can find them. That map and the id counter have no lock
 * and belong to the loop's thread; the queue behind post() has a mutex, and is the way for pool
 * threads to hand results back. Callbacks run through runSafely, which swallows exceptions.
 */
#include "platform/linux/desktop/GLibLoop.h"
#include "platform/posix/LocalDate.h"

#include <glib-unix.h>
#include <glib.h>

#include <cmath>
#include <ctime>

namespace tesk::platform::linuxdesktop {

struct GLibLoop::Source {
    GLibLoop* loop = nullptr;
    std::uint64_t id = 0;
    bool repeats = false;
    std::function<void()> work;
};

namespace {

// GLib calls this when it drops a source, whether it was cancelled or has finished, so nothing
// else may delete a Source.
void deleteSource(gpointer data) {
    delete static_cast<GLibLoop::Source*>(data);
}

void runSafely(const std::function<void()>& work) {
    // No exception may unwind through GLib's C frames.
    try {
        if (work) work();
    } catch (...) {
    }
}

guint milliseconds(double seconds) {
    // Written as a negation so that NaN gives 0 as well as zero and negative values.
    if (!(seconds > 0)) return 0;
    double ms = std::round(seconds * 1000);
    // Converting a double beyond the range of guint is undefined, so long delays are capped: 60
    // days becomes about 49.7 days. Ordinary values round, 0.25 s giving 250.
    return ms >= double(G_MAXUINT) ? G_MAXUINT : guint(ms);
}

} // namespace

// A timer or a watch fired. The callback runs from a copy: cancelling its own
// timer inside the callback destroys the source and frees `data`.
static gboolean fireSource(gpointer data) {
    auto* source = static_cast<GLibLoop::Source*>(data);
    bool repeats = source->repeats;
    auto work = source->work;
    // Forgotten before the callback runs, so that a callback cancelling its own one-shot timer
    // finds no entry and leaves the removal to the return value below.
    if (!repeats) source->loop->forgetFired(source->id);
    runSafely(work);
    return repeats ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

static gboolean fireWatch(gint, GIOCondition, gpointer data) {
    return fireSource(data);
}

GLibLoop::GLibLoop(int workers) {
    // The default context is borrowed, so the destructor releases only the loop made on it.
    context_ = g_main_context_default();
    loop_ = g_main_loop_new(context_, FALSE);
    pool_ = g_thread_pool_new(
        [](gpointer data, gpointer) {
            std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
            runSafely(*work);
        },
        nullptr, workers > 0 ? workers : 1, FALSE, nullptr);
}

GLibLoop::~GLibLoop() {
    // Background work may still post: let it finish first.
    if (pool_) g_thread_pool_free(pool_, FALSE, TRUE);
    for (auto& [id, gsource] : sources_)
        g_source_remove(gsource);
    sources_.clear();
    {
        std::lock_guard lock(postMutex_);
        closing_ = true;
        if (postSource_) {
            g_source_destroy(postSource_);
            g_source_unref(postSource_);
            postSource_ = nullptr;
        }
        posted_.clear();
    }
    g_main_loop_unref(loop_);
}

double GLibLoop::mediaTime() const {
    // Monotonic time in seconds, unaffected by changes to the system clock; now() is the wall
    // clock.
    return double(g_get_monotonic_time()) / G_USEC_PER_SEC;
}

std::chrono::system_clock::time_point GLibLoop::now() const {
    return std::chrono::system_clock::now();
}

LocalDate GLibLoop::today() const {
    return localToday();
}

void GLibLoop::post(std::function<void()> work) {
    std::lock_guard lock(postMutex_);
    if (closing_) return;
    posted_.push_back(std::move(work));
    if (postSource_) return;
    // One idle source drains the whole queue in order; attaching it wakes
    // the main context from any thread.
    postSource_ = g_idle_source_new();
    // Idle sources start at a lower priority, where busy timers and watches could hold posted work
    // back indefinitely.
    g_source_set_priority(postSource_, G_PRIORITY_DEFAULT);
    g_source_set_callback(postSource_, &GLibLoop::dispatchPosted, this, nullptr);
    g_source_attach(postSource_, context_);
}

int GLibLoop::dispatchPosted(void* data) {
    auto* self = static_cast<GLibLoop*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(self->postMutex_);
        // The queue is taken under the lock but run outside it, since work may itself call post().
        // Clearing postSource_ in the same step makes such a call attach a new source: if A and B
        // are in the batch and A posts C, the order is A, B, and C in a later dispatch.
        batch.swap(self->posted_);
        if (self->postSource_) {
            g_source_unref(self->postSource_);
            self->postSource_ = nullptr;
        }
    }
    for (auto& work : batch)
        runSafely(work);
    return G_SOURCE_REMOVE;
}

std::uint64_t GLibLoop::add(Source* source, unsigned gsourceId) {
    sources_[source->id] = gsourceId;
    return source->id;
}

void GLibLoop::forgetFired(std::uint64_t id) {
    sources_.erase(id);
}

// The timer cannot fire before add() has recorded it, because dispatch happens on this same thread
// once control is back in the loop.
TimerId GLibLoop::after(double seconds, std::function<void()> work) {
    auto* source = new Source{this, nextId_++, false, std::move(work)};
    guint id = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds(seconds), fireSource, source,
                                  deleteSource);
    return add(source, id);
}

TimerId GLibLoop::every(double interval, double tolerance, std::function<void()> work) {
    auto* source = new Source{this, nextId_++, true, std::move(work)};
    // every(60, 5) is coarse; every(60, 0.5) has too little tolerance and every(1.5, 2) is no
    // whole number, so they become 60000 and 1500 ms.
    lastCoarse_ = interval >= 1 && interval == std::floor(interval) && tolerance >= 1 &&
                  interval < double(G_MAXUINT);
    guint id = lastCoarse_ ? g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, guint(interval),
                                                        fireSource, source, deleteSource)
                           : g_timeout_add_full(G_PRIORITY_DEFAULT,
                                                std::max<guint>(1, milliseconds(interval)),
                                                fireSource, source, deleteSource);
    return add(source, id);
}

void GLibLoop::cancel(TimerId timer) {
    auto it = sources_.find(timer);
    // Unknown, cancelled and already fired ids are ignored. Ids start at 1, so 0 can stand for no
    // timer.
    if (it == sources_.end()) return;
    guint id = it->second;
    // Erased first, because removing the source destroys the callback and what it captured; if a
    // destructor there cancels the same id again, it finds nothing.
    sources_.erase(it);
    g_source_remove(id);
}

// Fires again for as long as the descriptor stays ready, so `onReady` must read or write, or
// unwatch after a hang-up; otherwise the loop spins. The descriptor is not closed here.
WatchId GLibLoop::watch(int fd, Ready ready, std::function<void()> onReady) {
    auto* source = new Source{this, nextId_++, true, std::move(onReady)};
    // A hung-up or failed descriptor counts as ready, so that the reader
    // sees the end instead of never hearing of it.
    auto condition =
        GIOCondition((ready == Ready::read ? G_IO_IN : G_IO_OUT) | G_IO_HUP | G_IO_ERR);
    guint id =
        g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, condition, fireWatch, source, deleteSource);
    return add(source, id);
}

void GLibLoop::unwatch(WatchId watch) {
    // Watches and timers draw from one id counter and share one map, so one routine removes both.
    cancel(watch);
}

void GLibLoop::finishBackground() {
    if (pool_) g_thread_pool_free(pool_, FALSE, TRUE);
    pool_ = nullptr;
    // Declared outside the locked block so that the dropped work is destroyed after the mutex is
    // released: a captured object whose destructor calls post() would otherwise deadlock. An idle
    // source already attached then finds an empty queue.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(postMutex_);
        dropped.swap(posted_);
    }
}

void GLibLoop::background(std::function<void()> work) {
    if (!pool_) return;
    g_thread_pool_push(pool_, new std::function<void()>(std::move(work)), nullptr);
}

void GLibLoop::run() {
    g_main_loop_run(loop_);
}

void GLibLoop::quit() {
    g_main_loop_quit(loop_);
}

} // namespace tesk::platform::linuxdesktop
