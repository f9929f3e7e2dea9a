#pragma once
// Elements for an application that exposes nothing through AT-SPI (xterm, a
// window that draws its own text): the application element's focused window
// is its window in front as the window manager knows it, with that window's
// frame and nothing inside. The scanner then knows the window and reads no
// text from it, so the words from pictures take over for such applications.

#include "platform/Accessibility.h"

namespace tesk::platform::linuxdesktop {

// The application element; its focused window is a window-only element with
// `frame` (screen pixels, the window manager's frame included).
ElementRef windowOnlyApplication(Rect frame);

} // namespace tesk::platform::linuxdesktop
