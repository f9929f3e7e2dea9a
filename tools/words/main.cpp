// tesk-words: reads English texts on standard input, one per line, and prints
// for each one JSON line with the words Tesk would show over it: their UTF-16
// ranges, the Chinese and its romanisation for the chosen language, and the
// sense questions the text raises. A line that begins with a double quote is
// a JSON string literal, so that a text can hold line feeds or start with a
// quote.

#include "language/Glossary.h"
#include "language/Lang.h"
#include "language/PageWords.h"
#include "language/Romanisation.h"
#include "language/Text.h"
#include "platform/posix/Bundle.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

namespace {

using nlohmann::ordered_json;

// Goes to standard error after the specific message, so standard output holds nothing but JSON
// lines.
constexpr const char* usage =
    "usage: tesk-words [--glossary FILE] [--lang CODE] [--every | --learn FILE] [--smart] "
    "[--answers FILE]\n";

// Once parse has returned, every is true exactly when learn is absent.
struct Options {
    // Absent means the glossary bundled with the program.
    std::optional<std::string> glossary;
    std::string lang = "yue";
    bool every = false;
    std::optional<std::string> learn;
    bool smart = false;
    std::optional<std::string> answers;
};

// Parses the arguments; absent (after printing the usage) when they are
// wrong.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves i past the value it takes, so the loop doesn't read that value as an option.
        // Whatever follows is taken as the value, even if it begins with dashes.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        // Set by the options that name a file, so that they share the one check for a missing
        // value below. It stays null for plain switches.
        std::optional<std::string>* target = nullptr;
        if (a == "--every") {
            o.every = true;
        } else if (a == "--smart") {
            o.smart = true;
        } else if (a == "--glossary") {
            target = &o.glossary;
        } else if (a == "--learn") {
            target = &o.learn;
        } else if (a == "--answers") {
            target = &o.answers;
        } else if (a == "--lang") {
            // The language is a plain string with a default, so it can't go through target and is
            // stored here.
            auto v = value();
            if (!v) {
                std::cerr << "tesk-words: --lang needs a language code\n" << usage;
                return std::nullopt;
            }
            o.lang = *v;
            continue;
        } else {
            std::cerr << "tesk-words: unknown option " << a << "\n" << usage;
            return std::nullopt;
        }
        if (target) {
            auto v = value();
            if (!v) {
                std::cerr << "tesk-words: " << a << " needs a file\n" << usage;
                return std::nullopt;
            }
            *target = v;
        }
    }
    // Checked after the loop so that the order of the two options doesn't matter.
    if (o.every && o.learn) {
        std::cerr << "tesk-words: --every and --learn exclude each other\n" << usage;
        return std::nullopt;
    }
    if (!o.learn) o.every = true;
    return o;
}

// Absent on failure, with the reason in error. On success error is left as it was, so callers pass
// an empty string and can add their own check on the document's type before they test it.
std::optional<nlohmann::json> readJson(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
    auto doc = nlohmann::json::parse(bytes.str(), nullptr, false);
    if (doc.is_discarded()) {
        error = file + ": not valid JSON";
        return std::nullopt;
    }
    return doc;
}

// The text of one input line: a JSON string literal when it starts with a
// quote and parses as one, else the line itself. Invalid UTF-8 becomes
// U+FFFD either way.
std::u16string textOf(const std::string& line) {
    // A line such as "Open" now, with the quotes, isn't one JSON literal, so it is used as it
    // stands, quotes included.
    if (!line.empty() && line.front() == '"') {
        auto doc = nlohmann::json::parse(line, nullptr, false);
        if (!doc.is_discarded() && doc.is_string()) return tesk::toUtf16(doc.get<std::string>());
    }
    return tesk::toUtf16(line);
}

// Builds the output object for one text. The ordered type keeps the members in the order written
// here, which makes the lines easy to compare.
ordered_json describe(tesk::Glossary& glossary, const tesk::Lang& lang, std::u16string_view text) {
    auto found = glossary.find(text);
    auto unread = glossary.unreadable(text, found);
    // Only yue takes the Cantonese fields; any other language code gets the Mandarin ones.
    const bool cantonese = lang.rawValue() == "yue";
    ordered_json words = ordered_json::array();
    for (auto& match : found) {
        const tesk::Entry& e = *match.entry;
        ordered_json w;
        w["start"] = match.range.location;
        w["end"] = match.range.end();
        w["en"] = e.en;
        w["chars"] = cantonese ? e.yue : e.zh;
        w["roman"] = cantonese ? e.jy : e.py;
        // Each syllable becomes a list of character, romanisation and tone. When the two sides
        // don't pair, null is written, which a reader can tell from an empty list.
        if (auto syllables = tesk::Romanisation::syllables(e, lang)) {
            ordered_json list = ordered_json::array();
            for (auto& s : *syllables)
                list.push_back({s.character, s.roman, s.tone});
            w["syllables"] = std::move(list);
        } else {
            w["syllables"] = nullptr;
        }
        // Unreadable words are identified by where they start in the text, not by their entry, so
        // the same word can be readable in one place and not in another.
        w["readable"] = unread.count(match.range.location) == 0;
        w["eligible"] = glossary.eligible(e);
        words.push_back(std::move(w));
    }
    ordered_json questions = ordered_json::array();
    for (auto& q : glossary.pending) {
        ordered_json pairs = ordered_json::array();
        for (auto& p : q.words)
            pairs.push_back({p[0], p[1]});
        questions.push_back({{"text", tesk::toUtf8(q.text)}, {"words", std::move(pairs)}});
    }
    // The glossary lives on across lines, so questions left here would be reported again for the
    // next text.
    glossary.pending.clear();
    ordered_json out;
    out["text"] = tesk::toUtf8(text);
    out["words"] = std::move(words);
    out["questions"] = std::move(questions);
    return out;
}

} // namespace

// Exits with 2 for wrong arguments or an unknown language, and with 1 when a file can't be used or
// the output fails. All options are applied to the glossary before the first line is read.
int main(int argc, char** argv) {
    auto options = parse(argc, argv);
    if (!options) return 2;

    // Must come before the lookup below, which depends on the list of languages, as does the list
    // of known codes in the error message.
    if (auto web = tesk::Bundle::web()) tesk::Lang::loadList(*web / "languages.js");
    auto lang = tesk::Lang::from(options->lang);
    if (!lang) {
        std::cerr << "tesk-words: unknown language code \"" << options->lang << "\"; known:";
        for (auto& info : tesk::Lang::all())
            std::cerr << ' ' << info.code;
        std::cerr << "\n" << usage;
        return 2;
    }

    auto loaded = options->glossary ? tesk::Glossary::load(*options->glossary)
                                    : tesk::Glossary::bundled(tesk::Bundle::module());
    if (!loaded.glossary) {
        std::cerr << "tesk-words: " << loaded.error << "\n";
        return 1;
    }
    // Refers into loaded, which therefore has to stay alive until the end of main.
    tesk::Glossary& glossary = *loaded.glossary;

    if (options->learn) {
        std::string error;
        auto doc = readJson(*options->learn, error);
        // A file can be valid JSON and still have the wrong shape, so the type is checked
        // separately and reported through the same error.
        if (doc && !doc->is_array()) error = *options->learn + ": must be a JSON list of words";
        if (!error.empty()) {
            std::cerr << "tesk-words: " << error << "\n";
            return 1;
        }
        auto words = tesk::pageWords(*doc);
        glossary.setWords(words.entries, std::move(words.fresh), false);
    } else {
        // No word list was given, so the last argument turns on every word.
        glossary.setWords({}, {}, true);
    }
    if (options->smart) {
        glossary.smart = true;
        glossary.mayAsk = true;
    }
    if (options->answers) {
        std::string error;
        auto doc = readJson(*options->answers, error);
        if (doc && !doc->is_object())
            error = *options->answers + ": must be a JSON object from text to picks";
        if (!error.empty()) {
            std::cerr << "tesk-words: " << error << "\n";
            return 1;
        }
        // The keys are converted to UTF-16 because texts are looked up in that form. Each key has
        // to be the whole text of a line, as describe receives it.
        for (auto& [text, picks] : doc->items())
            glossary.answers[tesk::toUtf16(text)] = tesk::pagePicks(picks);
    }

    const bool interactive = isatty(STDIN_FILENO);
    std::string line;
    while (std::getline(std::cin, line)) {
        // getline removes only the line feed, so a line ending in CR LF would otherwise keep the
        // CR as part of its text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto out = describe(glossary, *lang, textOf(line));
        // No indentation, and line feeds inside strings are escaped, so each input line gives
        // exactly one output line, even an empty one. Invalid UTF-8 is replaced, where the default
        // handler would throw and end the run.
        std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        if (interactive) std::cout.flush();
    }
    std::cout.flush();
    // Tested after the flush, so that a write that fails only then still gives status 1.
    return std::cout ? 0 : 1;
}
