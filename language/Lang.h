#pragma once
// The target language: a language code with the description the menus show.
// "zh" (Mandarin) and "yue" (Cantonese) are always known; other codes come
// from the web app's language list.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk {

class Lang {
public:
    struct Info {
        std::string code;
        std::string name;
        std::string flag;
        std::string mark;
        std::optional<std::string> romanLabel;

        bool operator==(const Info&) const = default;
    };

    // Lang(rawValue:): absent for the empty string and for codes that are
    // neither "zh", "yue" nor listed in `all`.
    static std::optional<Lang> from(std::string_view rawValue);
    static std::optional<Lang> from(std::string_view rawValue, const std::vector<Info>& all);

    const std::string& rawValue() const { return rawValue_; }
    // The list entry with this code, else the list's first entry (the
    // built-in Mandarin entry when the list is empty).
    Info info() const;
    Info info(const std::vector<Info>& all) const;

    // The known languages: the list given to loadList(), else the built-in
    // table.
    static const std::vector<Info>& all();
    // Makes the list in `file` (the web app's languages.js) the known
    // languages; false, and no change, when it cannot be read. Called once at
    // start, before anything asks for the list.
    static bool loadList(const std::filesystem::path& file);
    static const std::vector<Info>& builtIn();
    // Reads a language list script: the text from its first "[" to its last
    // "]" as a JSON list of objects. Absent when unusable.
    static std::optional<std::vector<Info>> parseList(std::string_view script);
    static std::optional<std::vector<Info>> readList(const std::filesystem::path& file);

    static Lang mandarin() { return Lang("zh"); }
    static Lang cantonese() { return Lang("yue"); }

    bool operator==(const Lang&) const = default;

private:
    explicit Lang(std::string raw) : rawValue_(std::move(raw)) {}
    std::string rawValue_;
};

} // namespace tesk

template <> struct std::hash<tesk::Lang> {
    size_t operator()(const tesk::Lang& l) const noexcept {
        return std::hash<std::string>()(l.rawValue());
    }
};
