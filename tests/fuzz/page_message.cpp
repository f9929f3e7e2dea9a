// A message from the web app's page: the JSON text the page posts, read as the
// web host reads it (within the depth bound), through the window's message
// handler to the controller. The controller then settles for a quarter second of ticks, so a word
// list or a sense answer also meets the screen text and the overlay.

#include "platform/JsonInput.h"
#include "tests/fuzz/FuzzDesk.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto message = platform::parseJsonInput(fuzz::bytes(data, size));
    if (!message) return 0;
    auto& desk = fuzz::deskFor(200);
    auto* page = desk.web.window();
    if (!page) return 0;
    page->postFromPage(*message);
    desk.settle();
    if (auto* still = desk.web.window()) still->clearScripts();
    return 0;
}
