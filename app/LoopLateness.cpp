/*
 * Measures how late a repeating timer fires and about once a second replaces a file with the
 * figures as one line of JSON. Each firing updates the running totals and the current second's
 * maximum; the firing that completes a second publishes that maximum and starts the next.
 */
#include "app/LoopLateness.h"

#include "link/WriteAll.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tesk::app {

LoopLateness::LoopLateness(platform::Loop& loop, std::string file)
    : loop_(loop), file_(std::move(file)) {}

LoopLateness::~LoopLateness() {
    if (timer_) loop_.cancel(*timer_);
}

void LoopLateness::start() {
    // A second call keeps the running timer.
    if (timer_) return;
    secondStarted_ = loop_.mediaTime();
    timer_ = loop_.every(interval, 0, [this] { fired(loop_.mediaTime()); });
}

void LoopLateness::fired(double now) {
    // The loop counts each interval from the previous firing, so the gap
    // beyond one interval is how long the loop was kept from this timer.
    if (last_) {
        double lateMs = std::max(0.0, (now - *last_ - interval) * 1000.0);
        ++figures_.samples;
        figures_.maxMs = std::max(figures_.maxMs, lateMs);
        secondMaxMs_ = std::max(secondMaxMs_, lateMs);
        // The counts overlap: a firing 60 ms late adds to both, one 30 ms late to over20 alone.
        if (lateMs > 20) ++figures_.over20;
        if (lateMs > 50) ++figures_.over50;
    }
    last_ = now;
    if (now - secondStarted_ >= 1.0) {
        figures_.lastSecondMaxMs = secondMaxMs_;
        secondMaxMs_ = 0;
        secondStarted_ = now;
        write();
    }
}

std::string LoopLateness::text() const {
    nlohmann::json out = {{"samples", figures_.samples},
                          {"maxMs", figures_.maxMs},
                          {"over20", figures_.over20},
                          {"over50", figures_.over50},
                          {"lastSecondMaxMs", figures_.lastSecondMaxMs}};
    return out.dump() + "\n";
}

void LoopLateness::write() {
    // An empty file name turns off writing; the figures are still kept.
    if (!file_.empty()) replaceFile(file_, text(), 0644);
}

} // namespace tesk::app
