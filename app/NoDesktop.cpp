// A build without a desktop back-end: the program can still run as the
// browsers' native-messaging host, but not as the application.

#include "app/Desktop.h"

namespace tesk::app {

std::unique_ptr<Desktop> makeDesktop() {
    return nullptr;
}

} // namespace tesk::app
