#pragma once
// The program's developer options, for demonstrations and whole-program
// tests: a learner's word list installed through the page as if the learner
// had added it there, the language and drawing settings chosen through the
// page and the settings as the status menu chooses them, and a file that
// always holds what the overlay has drawn.
//
//   --learn FILE      a JSON list of words ({"en", "zh", "yue", "py", "jy",
//                     "aliases", "isNew"}), added by the page once it loads
//   --every           every glossary word is shown
//   --lang CODE       the language the page switches to
//   --roman, --tone-colours
//                     romanisation above the characters, tone colours
//   --report-drawn FILE
//                     rewritten (whole, by rename) each time the drawn words
//                     change and no fade is running
//   --report-lateness FILE
//                     rewritten once a second with how late the main loop
//                     ran a 10 ms timer (app/LoopLateness.h)

#include "app/AppDelegate.h"
#include "app/LoopLateness.h"
#include "platform/Displays.h"
#include "platform/Loop.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::app {

// The program's usage, for --help.
extern const char* const programUsage;

struct DevOptions {
    // The words of the --learn file, each reduced to the fields the page takes.
    std::optional<nlohmann::json> words;
    bool every = false;
    std::optional<std::string> lang;
    bool roman = false;
    bool toneColours = false;
    std::optional<std::filesystem::path> reportDrawn;
    std::optional<std::filesystem::path> reportLateness;

    bool any() const {
        return words || every || lang || roman || toneColours || reportDrawn || reportLateness;
    }
};

struct ParsedArguments {
    DevOptions options;
    // The arguments that are not developer options, in their order.
    std::vector<std::string> rest;
    // The developer options as given (each with its value), in their order:
    // what a copy of the program started in this one's place is given again.
    std::vector<std::string> given;
    // Set when an option is wrong or its file unusable.
    std::optional<std::string> error;
};

// Takes the developer options out of the program's arguments and reads the
// word list they name. `--lang` must name a known language.
ParsedArguments parseDevOptions(const std::vector<std::string>& arguments);

// A learner's word list from the text of a file: a JSON list whose items
// have string "en", "zh" and "yue" (other items are left out), reduced to
// the fields the page takes. An error names what is wrong.
struct WordList {
    std::optional<nlohmann::json> words;
    std::string error;
};
WordList readWordList(const std::string& text);

// Carries the options out on a running controller: the settings once the
// page has loaded, then the report of what is drawn on every change.
class DevHooks {
public:
    DevHooks(DevOptions options, platform::Loop& loop, const platform::Displays& displays,
             std::weak_ptr<AppDelegate> controller);
    ~DevHooks();
    DevHooks(const DevHooks&) = delete;
    DevHooks& operator=(const DevHooks&) = delete;

    // Starts watching the controller (a timer on the loop).
    void start();
    // Whether the options have been handed to the page.
    bool applied() const { return applied_; }

private:
    void check();
    void apply(AppDelegate& controller);
    void report(const AppDelegate& controller);

    DevOptions options_;
    platform::Loop& loop_;
    const platform::Displays& displays_;
    std::weak_ptr<AppDelegate> controller_;
    std::optional<platform::TimerId> timer_;
    bool applied_ = false;
    std::optional<std::string> written_;
    std::unique_ptr<LoopLateness> lateness_;
};

} // namespace tesk::app
