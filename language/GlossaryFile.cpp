/*
 * Turns the bytes of a JSON glossary into entries, or into one message that says what stopped it.
 * Reading a file loads it whole and hands the bytes to the decoder, which parses them, then checks
 * and copies the list item by item. The first problem ends the work with the entries absent, so a
 * caller tests for them and never receives part of a list. The message leaves out the file's name,
 * which the glossary's loader puts in front.
 */
#include "language/GlossaryFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace tesk::GlossaryFile {

using nlohmann::json;

namespace {

// Describes an entry for error messages: its index and, when readable, its
// English key.
std::string where(std::size_t index, const json& object) {
    // Counts from 1: the item at index 0 whose key is dog reads as entry 1 ("dog"). This runs
    // before the item is known to be an object, hence the test below.
    std::string text = "entry " + std::to_string(index + 1);
    if (object.is_object()) {
        auto en = object.find("en");
        if (en != object.end() && en->is_string()) text += " (\"" + en->get<std::string>() + "\")";
    }
    return text;
}

const char* typeName(const json& value) {
    return value.type_name();
}

// On failure this sets the error and leaves `into` untouched. An empty string passes; a missing
// key, null or another type does not.
bool requiredString(const json& object, const char* key, std::string& into, std::string& error,
                    const std::string& context) {
    auto it = object.find(key);
    if (it == object.end()) {
        error = context + ": key \"" + key + "\" is missing";
        return false;
    }
    if (!it->is_string()) {
        error = context + ": key \"" + key + "\" must be a string, not " + typeName(*it);
        return false;
    }
    into = it->get<std::string>();
    return true;
}

} // namespace

Decoded decode(std::string_view text) {
    Decoded result;
    // With exceptions turned off, malformed text gives a discarded value that carries no position.
    json document = json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) {
        // Parse again for the position of the first problem.
        try {
            auto again = json::parse(text.begin(), text.end());
            result.error = again.dump().empty() ? "" : "not valid JSON";
        } catch (const json::parse_error& e) {
            result.error = "not valid JSON at byte " + std::to_string(e.byte);
        } catch (const json::exception&) {
            // A number beyond a double's range is reported as out of range,
            // not as a parse error, and has no position.
            result.error = "not valid JSON: a number is out of range";
        }
        return result;
    }
    if (!document.is_array()) {
        result.error =
            std::string("the top level must be a list of entries, not ") + typeName(document);
        return result;
    }
    std::vector<Entry> entries;
    entries.reserve(document.size());
    for (std::size_t i = 0; i < document.size(); ++i) {
        const json& object = document[i];
        std::string context = where(i, object);
        if (!object.is_object()) {
            result.error = context + ": must be an object, not " + typeName(object);
            return result;
        }
        Entry entry;
        // The chain stops at the first key that fails: with zh and jy both missing, the error
        // names zh.
        if (!requiredString(object, "en", entry.en, result.error, context) ||
            !requiredString(object, "zh", entry.zh, result.error, context) ||
            !requiredString(object, "py", entry.py, result.error, context) ||
            !requiredString(object, "yue", entry.yue, result.error, context) ||
            !requiredString(object, "jy", entry.jy, result.error, context))
            return result;
        // Unlike the two optional keys further down, this one must be present, though its list may
        // be empty.
        auto aliases = object.find("aliases");
        if (aliases == object.end()) {
            result.error = context + ": key \"aliases\" is missing";
            return result;
        }
        if (!aliases->is_array()) {
            result.error = context + ": key \"aliases\" must be a list, not " + typeName(*aliases);
            return result;
        }
        for (std::size_t k = 0; k < aliases->size(); ++k) {
            const json& alias = (*aliases)[k];
            if (!alias.is_string()) {
                result.error = context + ": alias " + std::to_string(k + 1) +
                               " must be a string, not " + typeName(alias);
                return result;
            }
            entry.aliases.push_back(alias.get<std::string>());
        }
        // Null counts as absent, and absent stays distinct from false in the entry.
        if (auto it = object.find("ambiguous"); it != object.end() && !it->is_null()) {
            if (!it->is_boolean()) {
                result.error =
                    context + ": key \"ambiguous\" must be a boolean, not " + typeName(*it);
                return result;
            }
            entry.ambiguous = it->get<bool>();
        }
        if (auto it = object.find("mw"); it != object.end() && !it->is_null()) {
            if (!it->is_object()) {
                result.error = context + ": key \"mw\" must be an object, not " + typeName(*it);
                return result;
            }
            MeasureWord mw;
            // Extends the context, so a message can read: entry 3 ("dog"), measure word: key "yue"
            // is missing.
            std::string mwContext = context + ", measure word";
            if (!requiredString(*it, "zh", mw.zh, result.error, mwContext) ||
                !requiredString(*it, "yue", mw.yue, result.error, mwContext))
                return result;
            entry.mw = mw;
        }
        entries.push_back(std::move(entry));
    }
    // Set only once the whole list has passed; an empty list succeeds with no entries.
    result.entries = std::move(entries);
    return result;
}

Decoded read(const std::filesystem::path& file) {
    // A directory opens like a file here but gives no bytes: it cannot be
    // read either, rather than being an empty, malformed file.
    std::error_code code;
    std::ifstream in;
    // The error code keeps a failed directory test from throwing; it then answers false, and
    // opening the file decides.
    if (!std::filesystem::is_directory(file, code)) in.open(file, std::ios::binary);
    if (!in.is_open()) {
        Decoded result;
        result.error = "cannot be read";
        return result;
    }
    std::ostringstream bytes;
    // An empty file sets the fail bit on `bytes`, not on `in`, so it reaches the decoder and is
    // reported as invalid JSON.
    bytes << in.rdbuf();
    if (in.bad()) {
        Decoded result;
        result.error = "cannot be read";
        return result;
    }
    return decode(bytes.str());
}

} // namespace tesk::GlossaryFile
