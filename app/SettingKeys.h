#pragma once
// The settings the controller reads and writes, each named once with its
// type and the value it has when absent (or stored with another type), and
// the typed access to the settings store that every read goes through.

#include "platform/Settings.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::app {

template <typename T> struct SettingKey {
    const char* name;
    T absent;
};

namespace keys {
// Scanning runs (not paused).
inline constexpr SettingKey<bool> on{"on", true};
// The target language code; a code that is not a known language counts as
// the default too.
inline constexpr SettingKey<std::string_view> lang{"lang", "yue"};
inline constexpr SettingKey<bool> roman{"roman", false};
inline constexpr SettingKey<bool> toneColours{"toneColours", false};
inline constexpr SettingKey<bool> matchColours{"matchColours", false};
inline constexpr SettingKey<bool> readScreens{"readScreens", true};
inline constexpr SettingKey<bool> inDock{"inDock", true};
// The page has completed its welcome.
inline constexpr SettingKey<bool> welcomed{"welcomed", false};
// Set just before a relaunch: the next start shows the window once.
inline constexpr SettingKey<bool> reopenWindow{"reopenWindow", false};
// Only set by hand: a log line a minute about the pace of screen reads.
inline constexpr SettingKey<bool> debugPace{"debugPace", false};
// The learner has started a lesson some other way than the shortcut.
inline constexpr SettingKey<bool> shortcutHinted{"shortcutHinted", false};
// The English words met on a day are kept under this prefix + "yyyy-MM-dd";
// only today's key exists.
inline constexpr std::string_view teskedPrefix = "tesked:";
} // namespace keys

class Preferences {
public:
    explicit Preferences(platform::Settings& settings) : settings_(settings) {}

    bool get(const SettingKey<bool>& key) const {
        return settings_.boolValue(key.name, key.absent);
    }
    std::string get(const SettingKey<std::string_view>& key) const {
        return settings_.string(key.name).value_or(std::string(key.absent));
    }
    void set(const SettingKey<bool>& key, bool value) { settings_.set(key.name, value); }
    void set(const SettingKey<std::string_view>& key, const std::string& value) {
        settings_.set(key.name, value);
    }

    // The words stored for a day (the strings of its list; none when absent).
    std::set<std::string> tesked(const std::string& day) const {
        std::set<std::string> out;
        if (auto stored = settings_.value(teskedKey(day)); stored && stored->is_array())
            for (auto& word : *stored)
                if (word.is_string()) out.insert(word.get<std::string>());
        return out;
    }
    void setTesked(const std::string& day, const std::set<std::string>& words) {
        settings_.set(teskedKey(day), std::vector<std::string>(words.begin(), words.end()));
    }
    void removeTesked(const std::string& day) { settings_.remove(teskedKey(day)); }

private:
    static std::string teskedKey(const std::string& day) {
        return std::string(keys::teskedPrefix) + day;
    }
    platform::Settings& settings_;
};

} // namespace tesk::app
