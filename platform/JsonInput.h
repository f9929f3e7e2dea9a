#pragma once
// JSON that comes from outside the process (a socket peer, a browser, the
// page, a file) is read with a bound on how deeply arrays and objects nest.
// nlohmann::json copies, compares and dumps values recursively, so a value
// nested tens of thousands of levels deep would overflow the stack the first
// time anyone touched it; texts nested deeper than the bound are treated as
// malformed before the parser ever builds them.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tesk::platform {

// Far deeper than anything Tesk or its peers send (a page message is at most
// four levels: message, word list, word, aliases), and shallow enough that
// every recursive walk of the value stays a few kilobytes of stack.
inline constexpr int MaxJsonDepth = 64;

// True when no array or object in the text nests deeper than maxDepth. The
// scan only counts brackets outside string literals; it does not validate.
inline bool jsonTextDepthWithin(std::string_view text, int maxDepth = MaxJsonDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return true;
}

// The same bound for a value that was built elsewhere (for example by a web
// view from a script object). Walks with an explicit stack, never recursion.
inline bool jsonDepthWithin(const nlohmann::json& value, int maxDepth = MaxJsonDepth) {
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth > maxDepth) return false;
        for (const auto& child : *node)
            pending.emplace_back(&child, depth + 1);
    }
    return true;
}

// Parses outside JSON: absent when the text is malformed or nests deeper
// than maxDepth.
inline std::optional<nlohmann::json> parseJsonInput(std::string_view text,
                                                    int maxDepth = MaxJsonDepth) {
    if (!jsonTextDepthWithin(text, maxDepth)) return std::nullopt;
    auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

} // namespace tesk::platform
