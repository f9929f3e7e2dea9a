/*
 * Reads the developer options from the command line and carries them out on a running controller.
 * parseDevOptions() separates them from the other arguments and loads the word list through
 * readFile() and readWordList(). DevHooks then works from a repeating timer that begins with
 * start(): check() hands the options to the page once it has loaded, and passes on to report(),
 * which rewrites the file when the drawn words differ from the last text written. The controller
 * is held weakly, so a tick after its end does nothing.
 */
#include "app/DevOptions.h"

#include "app/DrawnReport.h"
#include "app/Scripts.h"
#include "language/Lang.h"
#include "language/PageWords.h"
#include "link/WriteAll.h"
#include "platform/JsonInput.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tesk::app {

// Kept by hand apart from the parser: an option added or renamed in parseDevOptions() needs its
// line changed here too.
const char* const programUsage =
    "usage: tesk [LINK...] [--save-selection]\n"
    "            [--learn FILE | --every] [--lang CODE] [--roman] [--tone-colours]\n"
    "            [--report-drawn FILE] [--report-lateness FILE]\n"
    "Without options Tesk starts as the tray application. LINK is a tesk:// link for the\n"
    "running copy; --save-selection saves the selected text.\n"
    "Developer options (the page and the settings act as if the learner chose):\n"
    "  --learn FILE         add the words of FILE, a JSON list of {\"en\", \"zh\", \"yue\",\n"
    "                       \"py\", \"jy\", \"aliases\", \"isNew\"}, through the page\n"
    "  --every              show every glossary word\n"
    "  --lang CODE          switch the page to a language (yue, zh)\n"
    "  --roman              romanisation above the characters\n"
    "  --tone-colours       characters in tone colours\n"
    "  --report-drawn FILE  keep FILE holding what is drawn: {\"app\", \"words\": [{\"en\",\n"
    "                       \"chars\", \"roman\", \"size\", \"word\", \"plate\"}]}, screen "
    "pixels\n"
    "  --report-lateness FILE  keep FILE holding how late the main loop runs a 10 ms timer:\n"
    "                       {\"samples\", \"maxMs\", \"over20\", \"over50\", "
    "\"lastSecondMaxMs\"}\n";

namespace {

using json = nlohmann::json;

// A word list is a few thousand words at most; anything far larger is not one.
constexpr std::uintmax_t maxListBytes = 16u << 20;

// The size is asked for before the file is opened, so an oversized list is turned down without
// being read into memory. Each absent result comes with a message in `error` that starts with the
// file's path.
std::optional<std::string> readFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = file.string() + ": cannot be read (" + ec.message() + ")";
        return std::nullopt;
    }
    if (size > maxListBytes) {
        error = file.string() + ": too large for a word list";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    return text.str();
}

} // namespace

WordList readWordList(const std::string& text) {
    // Depth is checked on the raw text, before the parser builds any value from it.
    if (!platform::jsonTextDepthWithin(text)) return {std::nullopt, "nested too deeply"};
    // With exceptions turned off, bad input comes back as a discarded value, which the next line
    // tests for.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return {std::nullopt, "not valid JSON"};
    if (!doc.is_array()) return {std::nullopt, "must be a JSON list of words"};
    auto page = pageWords(doc);
    if (page.entries.empty())
        return {std::nullopt, "holds no word with \"en\", \"zh\" and \"yue\" as strings"};
    json words = json::array();
    for (auto& e : page.entries) {
        // The entry is rebuilt field by field, so whatever else the file's item held is dropped.
        // isNew is looked up by the English word, so entries with the same "en" get the same flag.
        json word = {{"en", e.en},
                     {"zh", e.zh},
                     {"yue", e.yue},
                     {"py", e.py},
                     {"jy", e.jy},
                     {"aliases", e.aliases},
                     {"isNew", page.fresh.count(e.en) > 0}};
        // Text that is not UTF-8 cannot go to the page.
        if (!Scripts::compact(word)) return {std::nullopt, "holds text that is not UTF-8"};
        words.push_back(std::move(word));
    }
    return {std::move(words), ""};
}

ParsedArguments parseDevOptions(const std::vector<std::string>& arguments) {
    ParsedArguments out;
    auto fail = [&](std::string error) {
        out.error = std::move(error);
        return out;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        bool takesValue =
            a == "--learn" || a == "--lang" || a == "--report-drawn" || a == "--report-lateness";
        // This test comes before the branches, so each ++i below has an element to land on. The
        // next argument is taken as the value whatever it looks like, even if it begins with
        // dashes.
        if (takesValue && i + 1 >= arguments.size()) return fail(a + " needs a value");
        bool isOption = takesValue || a == "--every" || a == "--roman" || a == "--tone-colours";
        if (isOption) out.given.push_back(a);
        // i still points at the option here; the branches below step on to the value.
        if (takesValue) out.given.push_back(arguments[i + 1]);
        if (a == "--learn") {
            std::string error;
            auto text = readFile(arguments[++i], error);
            if (!text) return fail(error);
            auto list = readWordList(*text);
            // ++i has already run, so arguments[i] is now the file's name.
            if (!list.words) return fail(arguments[i] + ": " + list.error);
            out.options.words = std::move(list.words);
        } else if (a == "--every") {
            out.options.every = true;
        } else if (a == "--lang") {
            auto lang = Lang::from(arguments[++i]);
            if (!lang) return fail("unknown language \"" + arguments[i] + "\"");
            out.options.lang = lang->rawValue();
        } else if (a == "--roman") {
            out.options.roman = true;
        } else if (a == "--tone-colours") {
            out.options.toneColours = true;
        } else if (a == "--report-drawn") {
            out.options.reportDrawn = arguments[++i];
        } else if (a == "--report-lateness") {
            out.options.reportLateness = arguments[++i];
        } else {
            out.rest.push_back(a);
        }
    }
    // Tested after the loop so that the order of the two options makes no difference.
    if (out.options.every && out.options.words)
        return fail("--every and --learn exclude each other");
    return out;
}

DevHooks::DevHooks(DevOptions options, platform::Loop& loop, const platform::Displays& displays,
                   std::weak_ptr<AppDelegate> controller)
    : options_(std::move(options)), loop_(loop), displays_(displays),
      controller_(std::move(controller)) {}

// The timer's callback holds a bare pointer to this object, so it must be cancelled before the
// object goes.
DevHooks::~DevHooks() {
    if (timer_) loop_.cancel(*timer_);
}

void DevHooks::start() {
    // A second call changes nothing, which keeps one timer for the destructor to cancel.
    if (timer_) return;
    if (options_.reportLateness) {
        lateness_ = std::make_unique<LoopLateness>(loop_, options_.reportLateness->string());
        lateness_->start();
    }
    // Often enough that the report follows a drawing pass within a fraction
    // of a second; the check itself is cheap.
    timer_ = loop_.every(0.1, 0.02, [this] { check(); });
}

void DevHooks::check() {
    auto controller = controller_.lock();
    if (!controller) return;
    auto view = controller->view();
    // applied_ keeps later ticks from sending the options again, ten times a second.
    if (!applied_ && view.appWindow.hasWindow() && view.appWindow.loaded()) {
        applied_ = true;
        apply(*controller);
    }
    if (options_.reportDrawn && view.overlay) report(*controller);
}

void DevHooks::apply(AppDelegate& controller) {
    // The language first: the page reads its own words' romanisation in it.
    if (options_.lang) controller.runInPage(Scripts::switchLanguage(*options_.lang));
    // With --every alone the list sent is "[]" and only the flag carries meaning.
    if (options_.words || options_.every)
        controller.runInPage(Scripts::installWords(
            options_.words ? Scripts::compactOrEmptyList(*options_.words) : "[]", options_.every));
    // The settings are only ever turned on here; without the option the learner's own choice stays
    // as it is.
    if (options_.roman) controller.setRoman(true);
    if (options_.toneColours) controller.setToneColours(true);
}

void DevHooks::report(const AppDelegate& controller) {
    auto view = controller.view();
    // check() calls this only when the overlay exists, so the pointer can be followed.
    const Overlay& overlay = *view.overlay;
    // Only settled passes: no fade running and no pass waiting.
    if (overlay.animating()) return;
    for (auto& window : overlay.windows())
        if (window->view().needsDisplay()) return;
    std::string app = view.scanner.front ? view.scanner.front->app : std::string();
    auto text = Scripts::compact(drawnReport(app, overlay, displays_.primaryHeight()));
    // Ends here when the report cannot be turned into text, or when it equals what the file
    // already holds.
    if (!text || text == written_) return;
    // written_ changes only after a successful replacement, so a failed write is tried again on a
    // later tick.
    if (replaceFile(options_.reportDrawn->string(), *text + "\n", 0644)) written_ = std::move(text);
}

} // namespace tesk::app
