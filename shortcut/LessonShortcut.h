#pragma once
// The controller's shortcut duties: registering the stored lesson shortcut,
// telling the page which shortcut is in force, the page's shortcut settings
// (record, set, reset, switch off), the one-time tip and the status-menu
// line of "Start a lesson". The controller owns one and forwards to it.

#include "platform/Settings.h"
#include "platform/SystemShortcuts.h"
#include "shortcut/Hotkey.h"
#include "shortcut/Shortcut.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tesk {

class LessonShortcut {
public:
    // What the shortcut duties need of the web page.
    struct Page {
        // Runs a script in the page (queued until it has loaded).
        std::function<void(const std::string& script)> run;
        // The web view exists and the page has loaded.
        std::function<bool()> loaded;
        // Runs an async function body in the page's content world; the answer
        // is none on an error.
        std::function<void(const std::string& body,
                           std::function<void(std::optional<nlohmann::json>)> done)>
            call;
    };

    LessonShortcut(platform::Settings& settings, const platform::SystemShortcuts& system,
                   Hotkey& hotkey, Page page, std::function<void()> buildMenu);
    LessonShortcut(const LessonShortcut&) = delete;
    LessonShortcut& operator=(const LessonShortcut&) = delete;

    // The shortcut in force, read from the settings each time.
    std::optional<Shortcut> lessonShortcut() const;
    // The stored shortcut was refused at the last refresh: another
    // application holds it.
    bool shortcutTaken() const { return shortcutTaken_; }

    // Registers the stored shortcut, then tells the page and rebuilds the menu.
    void refresh();
    // Pushes the shortcut state to the page ("teskHostShortcut").
    void sendShortcut();
    // The page's "lessonShortcut" message.
    void shortcutMessage(const nlohmann::json& message);
    // May show the one-time tip; called whenever the main window is brought
    // forward.
    void hintShortcut();

    // The "Start a lesson" item's key equivalent (none when no shortcut works)
    // and tool tip.
    struct MenuLine {
        std::optional<Shortcut::MenuKey> key;
        std::string toolTip;
    };
    MenuLine menuLine() const;

private:
    void say(const nlohmann::json& answer);
    void set(const nlohmann::json& fields);

    platform::Settings& settings_;
    const platform::SystemShortcuts& system_;
    Hotkey& hotkey_;
    Page page_;
    std::function<void()> buildMenu_;
    bool shortcutTaken_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace tesk
