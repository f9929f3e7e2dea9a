#pragma once
// The text service on this desktop. There is no system Services menu: the
// text the user selected last is the X11 PRIMARY selection, which any
// program can ask its owner for. Saving it to Tesk reads that text without
// blocking and hands it to the copy of the program that runs: this process
// when it is the running copy, otherwise the running copy through the
// single-instance channel.
//
// GTK must be initialised before either is used.

#include "platform/linux/desktop/DbusSingleInstance.h"

#include <functional>
#include <optional>
#include <string>

namespace tesk::platform::linuxdesktop {

namespace PrimarySelection {

// Asks the selection's owner for its text. `done` runs on the main loop with
// the text (UTF-8), or absent when nothing is selected or the owner offers no
// text.
void read(std::function<void(std::optional<std::string>)> done);

// Reads the selection and delivers it: to the running copy when another
// process owns `instance`'s name (`done` gets whether it answered; an
// absent text is not sent and counts as not delivered), else to `local`
// (`done` gets true). `instance` must outlive the answer.
void save(DbusSingleInstance& instance,
          std::function<void(const std::optional<std::string>&)> local,
          std::function<void(bool delivered)> done);

} // namespace PrimarySelection

} // namespace tesk::platform::linuxdesktop
