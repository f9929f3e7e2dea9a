// The program's entry point. Started by a browser with an extension origin
// among its arguments, it is the native-messaging host and never becomes an
// application; otherwise it is the application with its one controller.

#include "app/AppDelegate.h"
#include "app/Desktop.h"
#include "language/Glossary.h"
#include "link/NativeHost.h"
#include "platform/posix/Bundle.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (tesk::NativeHost::isHostLaunch(args)) tesk::NativeHost::run();
    tesk::app::prepareProcess(argv);

    if (!tesk::Bundle::module()) {
        std::fprintf(stderr, "unable to find bundle named Tesk_Tesk\n");
        return 1;
    }
    if (auto web = tesk::Bundle::web()) tesk::Lang::loadList(*web / "languages.js");
    auto loaded = tesk::Glossary::bundled(tesk::Bundle::module());
    if (!loaded.glossary) {
        std::fprintf(stderr, "tesk: %s\n", loaded.error.c_str());
        return 1;
    }
    std::vector<std::string> arguments(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
    auto desktop = tesk::app::makeDesktop(arguments);
    if (!desktop) return 1;
    // The controller lives as long as the process.
    auto controller = tesk::app::AppDelegate::create(desktop->platform(), desktop->link(),
                                                     std::move(loaded.glossary));
    controller->prepare();
    desktop->application().run();
    return 0;
}
