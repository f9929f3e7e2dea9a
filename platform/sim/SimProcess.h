#pragma once
// Process facts chosen by the test; started programs are only recorded.

#include "platform/Process.h"

namespace tesk::platform::sim {

class SimProcess final : public Process {
public:
    pid_t pid() const override { return pid_; }
    std::optional<std::string> identifier() const override { return identifier_; }
    std::string location() const override { return location_; }
    std::string homeDirectory() const override { return home_; }
    bool spawn(const std::string& program, const std::vector<std::string>& arguments) override {
        spawned_.push_back({program, arguments});
        return spawnWorks;
    }

    // Test controls.
    pid_t pid_ = 4242;
    std::optional<std::string> identifier_ = std::string("app.tesk.Tesk");
    std::string location_ = "/opt/tesk/bin/tesk";
    std::string home_ = "/home/learner";
    bool spawnWorks = true;
    struct Spawned {
        std::string program;
        std::vector<std::string> arguments;
    };
    const std::vector<Spawned>& spawned() const { return spawned_; }

private:
    std::vector<Spawned> spawned_;
};

} // namespace tesk::platform::sim
