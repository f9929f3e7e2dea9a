#pragma once
// One running copy at a time, through a name on the session bus: the copy
// that owns the application id's name is the running one and serves a small
// interface on it; a later copy finds the owner by that name (never by the
// executable's path, which both copies share), asks it to come to the front,
// hands it the links it was opened with, or hands it text to save. The name
// goes with the owner's connection, so a copy that crashed leaves nothing
// stale behind. The session bus admits only the user's own processes.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::platform::linuxdesktop {

class DbusSingleInstance {
public:
    // What the running copy is asked to do; called on the main thread.
    struct Handlers {
        std::function<void()> activate;
        std::function<void(const std::vector<std::string>& urls)> open;
        std::function<void(const std::string& text)> saveText;
    };

    // `appId` is a D-Bus well-known name (reverse domain, e.g. "org.tesk.Tesk").
    explicit DbusSingleInstance(std::string appId);
    ~DbusSingleInstance();
    DbusSingleInstance(const DbusSingleInstance&) = delete;
    DbusSingleInstance& operator=(const DbusSingleInstance&) = delete;

    // Tries to become the running copy; true when this process now owns the
    // name and serves the requests with `handlers`. False when another copy
    // owns it, or there is no session bus.
    bool claim(Handlers handlers);
    // The process id of another copy that owns the name, if any.
    std::optional<pid_t> runningCopy() const;

    // Requests to the running copy; `done` (main thread) gets whether it
    // answered.
    void activateRunning(std::function<void(bool)> done);
    void openInRunning(const std::vector<std::string>& urls, std::function<void(bool)> done);
    void saveTextInRunning(const std::string& text, std::function<void(bool)> done);

    struct State;

private:
    void callRunning(const char* method, void* parameters, std::function<void(bool)> done);
    std::shared_ptr<State> state_;
};

} // namespace tesk::platform::linuxdesktop
