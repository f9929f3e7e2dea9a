#pragma once
// The desktop the program runs on: every seam the controller needs, owned
// together for the life of the process. A desktop back-end provides
// makeDesktop(); a build without one gets absent and the program says so.

#include "app/AppDelegate.h"

#include <memory>

namespace tesk::app {

class Desktop {
public:
    virtual ~Desktop() = default;
    // The seams, for the controller.
    virtual platform::AppPlatform platform() = 0;
    // The extension link's set-up.
    virtual LinkSetup link() = 0;
    // The application seam that runs the program.
    virtual platform::Application& application() = 0;
};

std::unique_ptr<Desktop> makeDesktop();

} // namespace tesk::app
