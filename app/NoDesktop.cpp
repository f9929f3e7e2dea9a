// A build without a desktop back-end: the program can still run as the
// browsers' native-messaging host, but not as the application.

#include "app/Desktop.h"

#include <cstdio>

namespace tesk::app {

void prepareProcess(char**) {}

std::unique_ptr<Desktop> makeDesktop(const std::vector<std::string>&,
                                     const std::vector<std::string>&) {
    std::fprintf(stderr, "tesk: this build has no desktop back-end\n");
    return nullptr;
}

} // namespace tesk::app
