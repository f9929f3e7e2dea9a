/*
 * Turns a language list script into descriptions and answers code lookups from one process-wide
 * list. Loading runs from file bytes through the bracketed JSON to a vector, which replaces that
 * shared list only if the whole read succeeds. Until then the list is a copy of the built-in
 * table. Lookups without a list argument use the shared one.
 */
#include "language/Lang.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace tesk {

const std::vector<Lang::Info>& Lang::builtIn() {
    static const std::vector<Info> table = {
        {"zh", "Mandarin", "🇨🇳", "中", "Show pinyin above"},
        {"yue", "Cantonese", "🇭🇰", "粵", "Show Jyutping above"},
    };
    return table;
}

std::optional<std::vector<Lang::Info>> Lang::parseList(std::string_view script) {
    auto open = script.find('[');
    if (open == std::string_view::npos) return std::nullopt;
    auto close = script.rfind(']');
    if (close == std::string_view::npos || close < open) return std::nullopt;
    // Both brackets are kept: in "x = [1];" open is 4 and close is 6, so three characters from 4
    // give "[1]".
    auto literal = script.substr(open, close - open + 1);
    // With exceptions turned off, malformed JSON comes back as a discarded value, tested below.
    auto document = nlohmann::json::parse(literal.begin(), literal.end(), nullptr, false);
    if (document.is_discarded() || !document.is_array()) return std::nullopt;
    std::vector<Info> list;
    // One element that is not an object rejects the whole list, whereas an object without a string
    // code and name is only skipped below. So "[]" gives an empty list, not an absent one.
    for (auto& object : document) {
        if (!object.is_object()) return std::nullopt;
    }
    for (auto& object : document) {
        auto code = object.find("code");
        auto name = object.find("name");
        if (code == object.end() || !code->is_string() || name == object.end() ||
            !name->is_string())
            continue;
        Info info;
        info.code = code->get<std::string>();
        info.name = name->get<std::string>();
        if (auto flag = object.find("flag"); flag != object.end() && flag->is_string())
            info.flag = flag->get<std::string>();
        if (auto mark = object.find("mark"); mark != object.end() && mark->is_string())
            info.mark = mark->get<std::string>();
        if (auto roman = object.find("roman"); roman != object.end() && roman->is_object()) {
            if (auto label = roman->find("label"); label != roman->end() && label->is_string())
                info.romanLabel = label->get<std::string>();
        }
        list.push_back(std::move(info));
    }
    return list;
}

std::optional<std::vector<Lang::Info>> Lang::readList(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return parseList(bytes.str());
}

namespace {
// Built on first use; loadList() assigns into this same vector, so references to its elements do
// not outlast a load.
std::vector<Lang::Info>& known() {
    static std::vector<Lang::Info> list = Lang::builtIn();
    return list;
}
} // namespace

const std::vector<Lang::Info>& Lang::all() {
    return known();
}

bool Lang::loadList(const std::filesystem::path& file) {
    auto read = readList(file);
    if (!read) return false;
    known() = std::move(*read);
    return true;
}

std::optional<Lang> Lang::from(std::string_view rawValue, const std::vector<Info>& all) {
    if (rawValue.empty()) return std::nullopt;
    // Accepted even when `all` lacks them: with only "fr" listed, "yue" still gives a Lang, and
    // info() then returns the "fr" entry.
    if (rawValue == "zh" || rawValue == "yue") return Lang(std::string(rawValue));
    for (auto& info : all) {
        if (info.code == rawValue) return Lang(std::string(rawValue));
    }
    return std::nullopt;
}

std::optional<Lang> Lang::from(std::string_view rawValue) {
    return from(rawValue, all());
}

Lang::Info Lang::info(const std::vector<Info>& all) const {
    for (auto& i : all) {
        if (i.code == rawValue_) return i;
    }
    // An empty list is not expected; Mandarin stands in rather than nothing.
    return all.empty() ? builtIn().front() : all.front();
}

Lang::Info Lang::info() const {
    return info(all());
}

} // namespace tesk
