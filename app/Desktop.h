#pragma once
// The desktop the program runs on: every seam the controller needs, owned
// together for the life of the process. A desktop back-end provides
// makeDesktop(); a build without one gets absent and the program says so.

#include "app/AppDelegate.h"

#include <memory>
#include <string>
#include <vector>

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

// Called first thing when the program starts as the application (never in
// the browsers' host mode), before any desktop library is used. It may start
// the program afresh in place of this process, with the same arguments.
void prepareProcess(char** argv);

// `arguments` are the command line's, without the program's name and the
// developer options; `developerOptions` are those, given again to a copy the
// desktop starts in this one's place. Absent when this build or this session
// has no desktop; the reason is on stderr.
std::unique_ptr<Desktop> makeDesktop(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& developerOptions);

} // namespace tesk::app
