/*
 * Splits a URL by cutting pieces off a shrinking view: scheme from the front, then fragment and
 * query from the back, then the authority, so that what is left is the path. The parts stay
 * percent-encoded. Only filePath decodes, and it normalises the path after that, so an escaped
 * ".." is resolved like a plain one. Failures come back as an empty optional.
 */
#include "app/Url.h"

#include <cctype>

namespace tesk::app {

namespace {

// The lead byte sets how many continuation bytes (10xxxxxx) must follow. C0 and C1 are refused
// because they could only begin overlong forms.
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if ((c & 0xF0) == 0xE0)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        // Keeps the loop below inside the view: a lone C3 at the end gives 0 + 1 >= 1 and is
        // refused.
        if (i + extra >= s.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" has 0 + 2 >= 2 and fails, while "%41" passes and yields 4 *
        // 16 + 1 = 65, "A".
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Checked on the whole result, since one character may span several escapes, as in "%C3%A9".
    if (!validUtf8(out)) return std::nullopt;
    return out;
}

std::optional<Url> Url::parse(std::string_view text) {
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) return std::nullopt;
    }
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    Url url;
    for (char c : text.substr(0, colon)) {
        auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return std::nullopt;
        url.scheme += static_cast<char>(std::tolower(u));
    }
    auto rest = text.substr(colon + 1);
    // The fragment goes first because a "?" after "#" belongs to it: "a:b#c?d" has fragment "c?d"
    // and no query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        auto slash = rest.find('/');
        auto authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            url.userInfo = std::string(authority.substr(0, at));
            authority = authority.substr(at + 1);
        }
        // A port follows the last ":" outside an IPv6 literal's brackets.
        auto portColon = authority.rfind(':');
        auto bracket = authority.rfind(']');
        // In "[::1]:80" the last colon (5) follows the bracket (4), so the port is "80"; in
        // "[::1]" it comes before, and the whole text is the host.
        if (portColon != std::string_view::npos &&
            (bracket == std::string_view::npos || portColon > bracket)) {
            url.port = std::string(authority.substr(portColon + 1));
            authority = authority.substr(0, portColon);
        }
        url.host = std::string(authority);
    }
    url.path = std::string(rest);
    return url;
}

std::optional<std::filesystem::path> Url::filePath() const {
    if (scheme != "file") return std::nullopt;
    if (host && !host->empty() && *host != "localhost") return std::nullopt;
    auto decoded = percentDecoded(path);
    if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
    // Looked for after decoding, as "%00" becomes a NUL only then.
    if (decoded->find('\0') != std::string::npos) return std::nullopt;
    return standardised(*decoded);
}

std::filesystem::path standardised(const std::filesystem::path& path) {
    auto normal = path.lexically_normal().string();
    // lexically_normal can leave a trailing slash ("/a/b/.." becomes "/a/"); the size test keeps
    // "/" itself.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

} // namespace tesk::app
