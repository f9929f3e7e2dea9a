#include "link/Places.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>

using namespace tesk;

namespace {

// Sets or clears one environment variable for the length of a scope.
struct Environment {
    std::string name;
    std::optional<std::string> saved;
    Environment(std::string n, const char* value) : name(std::move(n)) {
        if (const char* old = std::getenv(name.c_str())) saved = old;
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
    ~Environment() {
        if (saved)
            ::setenv(name.c_str(), saved->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

} // namespace

// The program serves the socket and the relay connects to it by these same
// rules; relative folders in the environment count as unset.
TEST(Places, FollowTheAbsoluteFoldersOfTheEnvironment) {
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    std::string account = pw->pw_dir;
    struct Case {
        const char *home, *runtime, *state;
        std::string socket, log;
    };
    const Case cases[] = {
        {"/h", "/r", "/s", "/r/tesk/extension.sock", "/s/tesk/helper.log"},
        {"/h", nullptr, "/s", "/s/tesk/extension.sock", "/s/tesk/helper.log"},
        {"/h", "r", "", "/h/.local/state/tesk/extension.sock", "/h/.local/state/tesk/helper.log"},
        {"h", "r", "s", account + "/.local/state/tesk/extension.sock",
         account + "/.local/state/tesk/helper.log"},
        {nullptr, nullptr, nullptr, account + "/.local/state/tesk/extension.sock",
         account + "/.local/state/tesk/helper.log"},
    };
    for (auto& c : cases) {
        Environment home("HOME", c.home), runtime("XDG_RUNTIME_DIR", c.runtime),
            state("XDG_STATE_HOME", c.state);
        EXPECT_EQ(Places::socketPath(), c.socket) << (c.home ? c.home : "-");
        EXPECT_EQ(Places::logPath(), c.log) << (c.home ? c.home : "-");
    }
}
