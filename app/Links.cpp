// Ways in from outside: "tesk:" links (a lesson, a sign-in code), the text
// service that saves a selection for study, and clicks on notifications.

#include "app/AppDelegate.h"
#include "app/Scripts.h"
#include "app/Url.h"
#include "language/Romanisation.h"
#include "language/Text.h"

#include <unicode/uchar.h>

namespace tesk::app {

namespace {

bool allOf(const std::string& s, bool (*ok)(char)) {
    for (char c : s)
        if (!ok(c)) return false;
    return true;
}

// "^[A-Za-z0-9_-]{40,60}$"
bool validCode(const std::string& code) {
    return code.size() >= 40 && code.size() <= 60 && allOf(code, [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

// "^[0-9a-f]{1,64}$"
bool validState(const std::string& state) {
    return !state.empty() && state.size() <= 64 &&
           allOf(state, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Splits at every `sep`, dropping empty pieces.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string piece;
    for (char c : s) {
        if (c == sep) {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) out.push_back(piece);
    return out;
}

// The host of a "tesk:" link whose authority is nothing but a host (no user
// part, no port), else absent: "tesk://lesson:80" is not the lesson link.
std::optional<std::string> teskHost(const Url& url) {
    if (url.scheme != "tesk" || url.userInfo || url.port) return std::nullopt;
    return url.host;
}

// One member of the sign-in fragment as key and value. Leading "=" signs
// are dropped with the empty pieces they leave, then the member is split at
// its first "="; both pieces must be non-empty ("=code=X" gives "code" and
// "X", "code=" gives nothing).
std::optional<std::pair<std::string, std::string>> keyAndValue(std::string_view member) {
    auto start = member.find_first_not_of('=');
    if (start == std::string_view::npos) return std::nullopt;
    member.remove_prefix(start);
    auto eq = member.find('=');
    if (eq == std::string_view::npos || eq + 1 == member.size()) return std::nullopt;
    return std::pair{std::string(member.substr(0, eq)), std::string(member.substr(eq + 1))};
}

// Whitespace and line breaks removed from both ends.
std::string trimmed(const std::string& utf8) {
    auto s = toUtf16(utf8);
    auto space = [](char32_t c) { return u_isUWhiteSpace(UChar32(c)) != 0; };
    std::size_t start = 0, end = s.size();
    auto at = [&](std::size_t i) -> char32_t {
        return char32_t(s[i]); // whitespace is never a surrogate
    };
    while (start < end && space(at(start)))
        ++start;
    while (end > start && space(at(end - 1)))
        --end;
    return toUtf8(std::u16string_view(s).substr(start, end - start));
}

} // namespace

void AppDelegate::applicationOpenURLs(const std::vector<std::string>& urls) {
    // A handing-over copy passes the links on and ends.
    if (state_.runningCopy && state_.runningCopy->location) {
        log("tesk:// link passed to the running Tesk");
        auto& loop = platform.loop;
        auto weak = weak_from_this();
        platform.workspace.open(urls, *state_.runningCopy->location, [&loop, weak](bool) {
            loop.post([weak] {
                if (auto self = weak.lock()) self->platform.application.terminate();
            });
        });
        return;
    }
    // Only the first link counts.
    if (urls.empty()) return;
    auto url = Url::parse(urls.front());
    auto host = url ? teskHost(*url) : std::nullopt;
    if (!host) return;
    // The lesson link.
    if (*host == "lesson") return startLesson("url");
    // A sign-in code for the page, carried in the fragment.
    if (*host != "signed-in" || !url->fragment) return;
    std::map<std::string, std::string> members;
    for (auto& member : split(*url->fragment, '&')) {
        auto pair = keyAndValue(member);
        if (!pair) continue;
        auto decoded = percentDecoded(pair->second);
        if (decoded)
            members[pair->first] = *decoded;
        else
            members.erase(pair->first);
    }
    auto code = members.find("code");
    auto state = members.find("state");
    if (code == members.end() || !validCode(code->second)) return;
    if (state == members.end() || !validState(state->second)) return;
    auto pair = Scripts::compact(nlohmann::json::array({code->second, state->second}));
    if (!pair) return;
    appWindow.show();
    appWindow.run(Scripts::adoptCode(*pair));
}

void AppDelegate::saveToTesk(const std::optional<std::string>& selection) {
    if (!selection) return;
    auto text = trimmed(*selection);
    if (text.empty()) return;
    appWindow.show();
    auto characters = Romanisation::characters(text);
    std::string first;
    for (std::size_t i = 0; i < characters.size() && i < 200; ++i)
        first += characters[i];
    appWindow.run(Scripts::saveText(Scripts::compactOrEmptyList(nlohmann::json::array({first}))));
}

void AppDelegate::notificationClicked(const nlohmann::json& userInfo,
                                      std::function<void()> complete) {
    std::string target = "today";
    if (userInfo.is_object())
        if (auto it = userInfo.find("open"); it != userInfo.end() && it->is_string())
            target = it->get<std::string>();
    log("notification clicked: open " + target);
    platform.loop.post(weakly([target](AppDelegate& d) { d.open(target); }));
    if (complete) complete();
}

void AppDelegate::notificationWillPresent(std::function<void(unsigned)> complete) {
    if (complete) complete(platform::presentBanner | platform::presentSound);
}

} // namespace tesk::app
