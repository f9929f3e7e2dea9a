// The application's process on Linux starts with OMP_THREAD_LIMIT=1 in its
// environment. Text recognition (Tesseract) runs parts of its work through
// OpenMP, whose runtime reads the variable once, when it is loaded with the
// program; without it, each recognition spreads over every core and, on a
// desktop that is busy with other work, takes several times as long. Setting
// the variable now is too late for this process, so the program starts
// itself again in place (same process identifier, same arguments) with the
// variable set. A value the user chose is kept.

#include "app/Desktop.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace tesk::app {

void prepareProcess(char** argv) {
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if (limit && *limit) return;
    if (setenv("OMP_THREAD_LIMIT", "1", 1) != 0) return;
    // Started again through the executable's own path, so that the process
    // keeps its name ("tesk" in ps, top and pgrep, not "exe"); through the
    // kernel's link to it when the path cannot be read or no longer holds it.
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        execv(path, argv);
    }
    execv("/proc/self/exe", argv);
    // Not started again: the program runs all the same, its recognition
    // only slower.
}

} // namespace tesk::app
