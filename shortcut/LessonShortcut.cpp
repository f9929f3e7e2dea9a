/*
 * Keeps the desktop registration, the page, the status menu and the one-time tip in step with the
 * stored shortcut. The settings hold the shortcut itself and are read again for each use; what is
 * remembered here is whether the last registration was refused. refresh() registers, records that
 * outcome, then tells the page and rebuilds the menu. Page messages enter through
 * shortcutMessage(), and a newly recorded shortcut is stored only after set() has checked it and
 * tried it on the desktop.
 */
#include "shortcut/LessonShortcut.h"

namespace tesk {

namespace {

using json = nlohmann::json;

// Compact JSON, or none when the value cannot be encoded (text that is not
// UTF-8).
std::optional<std::string> compact(const json& value) {
    // dump() throws on text that is not UTF-8; callers get none instead and drop the script or use
    // a fallback.
    try {
        return value.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// A missing key and a value that is not a boolean both count as false, so {"off": 1} switches
// nothing off.
bool isTrue(const json& map, const char* key) {
    auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

// The references must outlive this object. Nothing is registered until refresh() runs.
LessonShortcut::LessonShortcut(platform::Settings& settings,
                               const platform::SystemShortcuts& system, Hotkey& hotkey, Page page,
                               std::function<void()> buildMenu)
    : settings_(settings), system_(system), hotkey_(hotkey), page_(std::move(page)),
      buildMenu_(std::move(buildMenu)) {}

std::optional<Shortcut> LessonShortcut::lessonShortcut() const {
    return tesk::lessonShortcut(settings_);
}

void LessonShortcut::refresh() {
    // Cleared first, so that a shortcut that is switched off does not count as taken.
    shortcutTaken_ = false;
    auto shortcut = lessonShortcut();
    if (!shortcut)
        hotkey_.registerShortcut(std::nullopt);
    else
        shortcutTaken_ = !hotkey_.registerShortcut(shortcut);
    // Comes after the registration, because the state sent includes its outcome.
    sendShortcut();
    if (buildMenu_) buildMenu_();
}

void LessonShortcut::sendShortcut() {
    auto shortcut = lessonShortcut();
    // With the shortcut off, the page still gets the standard one's names, next to "on": false.
    auto named = shortcut.value_or(Shortcut::standard());
    json state{
        {"on", shortcut.has_value()},
        {"label", named.label()},
        {"spoken", named.spoken()},
        {"standard", named == Shortcut::standard()},
        {"standardLabel", Shortcut::standard().label()},
        {"taken", shortcutTaken_},
    };
    auto text = compact(state);
    if (text && page_.run) page_.run("teskHostShortcut(" + *text + ")");
}

void LessonShortcut::say(const json& answer) {
    auto text = compact(answer);
    if (text && page_.run) page_.run("TeskShortcut.said(" + *text + ")");
}

void LessonShortcut::shortcutMessage(const json& message) {
    if (!message.is_object()) return;
    // A boolean "recording" settles the message: its other fields are then ignored.
    if (auto it = message.find("recording"); it != message.end() && it->is_boolean()) {
        if (it->get<bool>())
            hotkey_.registerShortcut(std::nullopt); // every key reaches the page now
        else
            refresh();
        return;
    }
    if (isTrue(message, "off")) {
        // The word is stored rather than the setting removed, because a missing value reads as the
        // standard shortcut.
        settings_.set("lessonShortcut", "off");
        refresh();
        return;
    }
    if (isTrue(message, "reset")) {
        settings_.set("lessonShortcut", Shortcut::standard().storedValue());
        refresh();
        return;
    }
    if (auto it = message.find("set"); it != message.end() && it->is_object()) set(*it);
}

void LessonShortcut::set(const json& fields) {
    // Stays empty when the page sends no text as the code; codes() has no empty name, so the
    // refusal below covers that case too.
    std::string code;
    if (auto it = fields.find("code"); it != fields.end() && it->is_string())
        code = it->get<std::string>();
    auto found = Shortcut::codes().find(code);
    if (found == Shortcut::codes().end()) {
        say({{"ok", false},
             {"message",
              "Use a letter, number, F1 to F12, Space or punctuation, with modifier keys."}});
        return;
    }
    std::uint32_t mods = 0;
    if (isTrue(fields, "meta")) mods |= Shortcut::command;
    if (isTrue(fields, "alt")) mods |= Shortcut::option;
    if (isTrue(fields, "shift")) mods |= Shortcut::shift;
    if (isTrue(fields, "ctrl")) mods |= Shortcut::control;
    Shortcut shortcut{found->second, mods};
    if (auto problem = shortcut.problem(system_)) {
        say({{"ok", false}, {"message", *problem}});
        return;
    }
    // A trial: does the desktop let us have it? It is not left registered;
    // the page ends its recording with "recording": false, which registers it.
    bool free = hotkey_.registerShortcut(shortcut);
    hotkey_.registerShortcut(std::nullopt);
    if (!free) {
        say({{"ok", false},
             {"message", "Another app already uses " + shortcut.label() + ". Try another."}});
        return;
    }
    // Stored first, because sendShortcut() reads the shortcut back from the settings.
    settings_.set("lessonShortcut", shortcut.storedValue());
    shortcutTaken_ = false;
    sendShortcut();
    if (buildMenu_) buildMenu_();
    say({{"ok", true}});
}

void LessonShortcut::hintShortcut() {
    if (!settings_.boolValue("welcomed")) return;
    if (settings_.boolValue("shortcutHinted")) return;
    auto shortcut = lessonShortcut();
    if (!shortcut || shortcutTaken_) return;
    if (!page_.loaded || !page_.loaded() || !page_.call) return;
    // The answer may come after this object is gone; the weak token lets the callback leave before
    // it touches a member.
    std::weak_ptr<int> alive = alive_;
    page_.call("return Tesk.signedIn() && !TeskSheet.isOpen();", [this, alive](
                                                                     std::optional<json> answer) {
        if (alive.expired()) return;
        if (!answer || !answer->is_boolean() || !answer->get<bool>()) return;
        // Two tips asked for at once must still show only one.
        if (settings_.boolValue("shortcutHinted")) return;
        // Read again, since the shortcut may have changed or been switched off while the page was
        // answering.
        auto now = lessonShortcut();
        if (!now) return;
        settings_.set("shortcutHinted", true);
        // Encoded as JSON so that a label holding a backslash still makes a valid script string;
        // at(0) takes the text out of its array.
        auto list =
            compact(json::array({"Tip: press " + now->label() + " in any app to start a lesson"}))
                .value_or("[]");
        if (page_.run) page_.run("setTimeout(() => TeskSheet.toast(" + list + ".at(0)), 12000)");
    });
}

// Gives a key only when the shortcut is on and was not refused; in the other two cases the tool
// tip says why there is none.
LessonShortcut::MenuLine LessonShortcut::menuLine() const {
    auto shortcut = lessonShortcut();
    if (!shortcut) return {std::nullopt, "Set a shortcut in Tesk \u203A Me \u203A Preferences"};
    if (shortcutTaken_)
        return {std::nullopt, "Another app uses " + shortcut->label() +
                                  ". Change it in Tesk \u203A Me \u203A Preferences."};
    return {shortcut->menuKey(), "Press " + shortcut->label() + " in any app"};
}

} // namespace tesk
