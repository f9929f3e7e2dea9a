#pragma once
// The desktop benchmarks need a private X display, session bus and window
// manager: started outside one, a benchmark runs itself again inside
// tests/linux/desktop.sh with the same arguments.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace tesk::bench {

// True inside a private desktop. Otherwise replaces this process by the
// desktop script running it again, allowing it `seconds`, and returns false
// only when that fails.
inline bool insidePrivateDesktop(int argc, char** argv, const char* script, int seconds) {
    if (std::getenv("TESK_DESKTOP_SESSION")) return true;
    std::string limit = std::to_string(seconds);
    std::vector<char> self(4096);
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) {
        std::perror("readlink /proc/self/exe");
        return false;
    }
    self[std::size_t(n)] = 0;
    std::vector<char*> args{const_cast<char*>(script), const_cast<char*>("--timeout"), limit.data(),
                            self.data()};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(script, args.data());
    std::perror(script);
    return false;
}

} // namespace tesk::bench
