// A stand-in for the program's entry point: host mode when a browser starts
// it, otherwise exit status 3 (where the desktop application would start).

#include "link/NativeHost.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (tesk::NativeHost::isHostLaunch(args)) tesk::NativeHost::run();
    return 3;
}
