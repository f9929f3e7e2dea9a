#pragma once
// This process on Linux: its id, the identifier the desktop knows the
// program by (the desktop-file id, which is the application id), the
// executable it runs from, the home folder, and programs started detached
// with their arguments passed as they are (no shell reads them unless the
// program started is one).

#include "platform/Process.h"

namespace tesk::platform::linuxdesktop {

class LinuxProcess final : public Process {
public:
    explicit LinuxProcess(std::string identifier);

    pid_t pid() const override;
    std::optional<std::string> identifier() const override;
    // The executable's own path (/proc/self/exe).
    std::string location() const override;
    // $HOME, else the password database's entry.
    std::string homeDirectory() const override;
    bool spawn(const std::string& program, const std::vector<std::string>& arguments) override;

private:
    std::string identifier_;
};

} // namespace tesk::platform::linuxdesktop
