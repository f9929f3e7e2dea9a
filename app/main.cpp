// The program's entry point. Started by a browser with an extension origin
// among its arguments, it is the native-messaging host and never becomes an
// application; otherwise it is the application with its one controller.

#include "app/AppDelegate.h"
#include "app/Desktop.h"
#include "app/DevOptions.h"
#include "language/Glossary.h"
#include "link/NativeHost.h"
#include "platform/posix/Bundle.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (tesk::NativeHost::isHostLaunch(args)) tesk::NativeHost::run();
    if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
        std::fputs(tesk::app::programUsage, stdout);
        return 0;
    }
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
    auto parsed = tesk::app::parseDevOptions(arguments);
    if (parsed.error) {
        std::fprintf(stderr, "tesk: %s\n", parsed.error->c_str());
        return 2;
    }
    auto desktop = tesk::app::makeDesktop(parsed.rest, parsed.given);
    if (!desktop) return 1;
    // The controller lives as long as the process.
    auto platform = desktop->platform();
    auto controller =
        tesk::app::AppDelegate::create(platform, desktop->link(), std::move(loaded.glossary));
    controller->prepare();
    std::unique_ptr<tesk::app::DevHooks> hooks;
    if (parsed.options.any()) {
        hooks = std::make_unique<tesk::app::DevHooks>(std::move(parsed.options), platform.loop,
                                                      platform.displays, controller);
        hooks->start();
    }
    desktop->application().run();
    return 0;
}
