// A copy of "the program" for the single-instance test: it claims the
// channel and, as the running copy, prints each request it gets; as a later
// copy it prints the running copy's pid, sends its request and prints whether
// the running copy answered.
//
// Usage: tesk-instance-probe APP_ID [activate | open URL... | save TEXT]

#include "platform/linux/desktop/DbusSingleInstance.h"

#include <glib.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using tesk::platform::linuxdesktop::DbusSingleInstance;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    DbusSingleInstance instance(argv[1]);
    DbusSingleInstance::Handlers handlers;
    handlers.activate = [] { std::printf("activate\n"); };
    handlers.open = [](const std::vector<std::string>& urls) {
        for (auto& url : urls)
            std::printf("open %s\n", url.c_str());
    };
    handlers.saveText = [](const std::string& text) { std::printf("save %s\n", text.c_str()); };
    if (instance.claim(handlers)) {
        std::printf("primary %d\n", int(getpid()));
        g_main_loop_run(loop);
        return 0;
    }
    auto other = instance.runningCopy();
    std::printf("other %d\n", other ? int(*other) : -1);
    std::string what = argc > 2 ? argv[2] : "activate";
    int status = 1;
    auto done = [&](bool answered) {
        std::printf("answered %d\n", answered ? 1 : 0);
        status = answered ? 0 : 1;
        g_main_loop_quit(loop);
    };
    if (what == "open")
        instance.openInRunning(std::vector<std::string>(argv + 3, argv + argc), done);
    else if (what == "save")
        instance.saveTextInRunning(argc > 3 ? argv[3] : "", done);
    else
        instance.activateRunning(done);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return status;
}
