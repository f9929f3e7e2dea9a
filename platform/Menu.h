#pragma once
// Menus as plain data: the controller builds them, a back-end shows them and
// reports the chosen item back by its action name.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

// Modifier keys of a key equivalent, as a bit mask.
enum Modifier : unsigned {
    shiftKey = 1u << 17,
    controlKey = 1u << 18,
    optionKey = 1u << 19,
    commandKey = 1u << 20,
};

struct Menu;

struct MenuItem {
    enum class State { off, on, mixed };

    bool separator = false;
    std::string title;
    bool enabled = true;
    // The action's name; empty for an item without action (information only,
    // or the holder of a submenu).
    std::string action;
    // True when the action goes to the controller; false when it goes to the
    // application itself (terminate, hide, the edit commands, …).
    bool toController = true;
    std::string keyEquivalent;
    unsigned modifiers = commandKey;
    State state = State::off;
    std::string toolTip;
    std::optional<nlohmann::json> representedObject;
    std::vector<Menu> submenu; // empty or exactly one menu

    static MenuItem makeSeparator();
    bool operator==(const MenuItem&) const;
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;

    bool operator==(const Menu&) const = default;
    // The first item with this title, else null.
    const MenuItem* find(const std::string& itemTitle) const {
        for (auto& item : items)
            if (!item.separator && item.title == itemTitle) return &item;
        return nullptr;
    }
};

// Defined once Menu is complete: a MenuItem made here destroys its submenu
// list, and some compilers need the element type known for that.
inline MenuItem MenuItem::makeSeparator() {
    MenuItem item;
    item.separator = true;
    item.enabled = false;
    item.modifiers = 0;
    return item;
}

inline bool MenuItem::operator==(const MenuItem& o) const {
    return separator == o.separator && title == o.title && enabled == o.enabled &&
           action == o.action && toController == o.toController &&
           keyEquivalent == o.keyEquivalent && modifiers == o.modifiers && state == o.state &&
           toolTip == o.toolTip && representedObject == o.representedObject && submenu == o.submenu;
}

} // namespace tesk::platform
