#pragma once
// The scripts the host runs in the page, each built exactly as the web app
// expects it. Values go in as compact JSON; a text that goes in between
// quotes has the characters that could end its string removed.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tesk::app::Scripts {

// Compact JSON, or absent when the value cannot be encoded (invalid UTF-8).
std::optional<std::string> compact(const nlohmann::json& value);
// Compact JSON, or "[]" when it cannot be encoded.
std::string compactOrEmptyList(const nlohmann::json& value);

std::string hostState(bool serviceOn, bool paused, bool roman, bool toneColours, bool matchColours,
                      bool readScreens);
std::string serviceChanged();
std::string storeSet(const std::string& key, bool value);
// TeskBrain.open("<target>") with backslashes, double quotes and line breaks
// removed from the target.
std::string open(const std::string& target);
std::string learn(const std::string& wordListJson, const std::string& optionsJson);
std::string lesson(const std::string& source);
std::string ask(const std::string& argumentsJson);
std::string handoff();
std::string voiceProfile();
std::string setVoiceProfile(const std::string& profileJson);
std::string met(const std::string& dayListJson, const std::string& wordsJson);
std::string installedApps(const std::string& appsJson);
std::string askSenses(const std::string& json);
std::string askSentences(const std::string& json);
std::string newOnScreen(const std::string& json);
std::string screen(long long ms, const std::string& seenJson, std::size_t found, std::size_t shown,
                   std::size_t shownNew, const std::string& wordsJson);
std::string switchLanguage(const std::string& code);
std::string adoptCode(const std::string& pairJson);
std::string saveText(const std::string& textListJson);
// Adds a list of words ({"en", "zh", "yue", "py", "jy", "aliases", "isNew"})
// through the page's own model, and with `every` shows every glossary word.
std::string installWords(const std::string& wordListJson, bool every);

} // namespace tesk::app::Scripts
