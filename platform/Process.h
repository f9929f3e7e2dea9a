#pragma once
// The process seam: facts about this process and the start of others.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

class Process {
public:
    virtual ~Process() = default;

    virtual pid_t pid() const = 0;
    // The program's identifier as the desktop knows it; absent when unknown.
    virtual std::optional<std::string> identifier() const = 0;
    // Where the program lives: the bundle on macOS, the executable on Linux.
    virtual std::string location() const = 0;
    virtual std::string homeDirectory() const = 0;
    // Starts `program` with `arguments` (without the program itself),
    // detached from this process; false when it could not be started.
    virtual bool spawn(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

} // namespace tesk::platform
