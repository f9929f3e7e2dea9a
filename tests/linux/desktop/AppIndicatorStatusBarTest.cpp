// The tray item as a panel sees it on a private session bus: the test plays
// the StatusNotifierWatcher the item registers with, then reads the item's
// properties and its exported menu (com.canonical.dbusmenu) and clicks items.

#include "platform/linux/desktop/AppIndicatorStatusBar.h"
#include "tests/linux/desktop/BusPeer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <vector>

using tesk::platform::Menu;
using tesk::platform::MenuItem;
using tesk::platform::linuxdesktop::AppIndicatorStatusBar;
using tesk::test::BusPeer;
using tesk::test::spinUntil;
namespace platform = tesk::platform;

namespace {

// One item of the exported layout.
struct Shown {
    int id = 0;
    std::string type, label, toggleType, childrenDisplay;
    bool enabled = true;
    int toggleState = -2; // absent
    std::vector<std::vector<std::string>> shortcut;
    std::vector<Shown> children;
};

// Unpacks one (ia{sv}av) node: id, properties, children. A property that was not sent leaves the
// default in Shown, so an absent toggle-state (-2) can be told from a sent 0. The caller keeps its
// own reference to the node.
Shown readLayout(GVariant* node) {
    Shown shown;
    GVariant* props = nullptr;
    GVariantIter* children = nullptr;
    g_variant_get(node, "(i@a{sv}av)", &shown.id, &props, &children);
    GVariantIter it;
    g_variant_iter_init(&it, props);
    const gchar* key;
    GVariant* value;
    // The key is borrowed from the dictionary, but each value is a new reference, so each pass
    // must reach the unref at its end.
    while (g_variant_iter_next(&it, "{&sv}", &key, &value)) {
        std::string k = key;
        if (k == "type") shown.type = g_variant_get_string(value, nullptr);
        if (k == "label") shown.label = g_variant_get_string(value, nullptr);
        if (k == "enabled") shown.enabled = g_variant_get_boolean(value);
        if (k == "toggle-type") shown.toggleType = g_variant_get_string(value, nullptr);
        if (k == "toggle-state") shown.toggleState = g_variant_get_int32(value);
        if (k == "children-display") shown.childrenDisplay = g_variant_get_string(value, nullptr);
        // An array of key combinations, each an array of key names: [["Control", "p"]] gives one
        // inner vector of two strings.
        if (k == "shortcut") {
            GVariantIter outer;
            g_variant_iter_init(&outer, value);
            GVariant* combo;
            while ((combo = g_variant_iter_next_value(&outer))) {
                std::vector<std::string> keys;
                GVariantIter inner;
                g_variant_iter_init(&inner, combo);
                const gchar* part;
                while (g_variant_iter_next(&inner, "&s", &part))
                    keys.push_back(part);
                shown.shortcut.push_back(keys);
                g_variant_unref(combo);
            }
        }
        g_variant_unref(value);
    }
    g_variant_unref(props);
    GVariant* child;
    while (g_variant_iter_next(children, "v", &child)) {
        shown.children.push_back(readLayout(child));
        g_variant_unref(child);
    }
    g_variant_iter_free(children);
    return shown;
}

class Tray : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

    void SetUp() override {
        // The watcher must be serving before a test creates its bar. Its handler fills itemName
        // and itemPath when the item registers, so a non-empty itemName is what the tests wait
        // for.
        ASSERT_TRUE(tesk::test::serveStatusNotifierWatcher(watcher, itemName, itemPath));
    }

    std::optional<std::string> itemProperty(const char* name) {
        // call() runs the main context while it waits, which lets a bar in this same process
        // answer. The reply wraps the value in a variant, and g_variant_get_string takes object
        // paths as well as strings, so this also works for Menu.
        GVariant* r = panel.call(itemName, itemPath, "org.freedesktop.DBus.Properties", "Get",
                                 g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (!r) return std::nullopt;
        GVariant* v;
        g_variant_get(r, "(v)", &v);
        std::string s = g_variant_get_string(v, nullptr);
        g_variant_unref(v);
        g_variant_unref(r);
        return s;
    }

    Shown layout() {
        auto menuPath = itemProperty("Menu");
        EXPECT_TRUE(menuPath);
        // Parent 0 is the root, depth -1 asks for all levels, and the empty name list asks for
        // every property. Without a menu path, "/" keeps the argument a valid object path.
        GVariant* r =
            panel.call(itemName, menuPath.value_or("/"), "com.canonical.dbusmenu", "GetLayout",
                       g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        EXPECT_TRUE(r) << panel.lastError();
        // After a failure the empty Shown has no children, so the callers' size checks stop the
        // test before they index.
        if (!r) return {};
        guint32 revision;
        GVariant* root;
        g_variant_get(r, "(u@(ia{sv}av))", &revision, &root);
        auto shown = readLayout(root);
        g_variant_unref(root);
        g_variant_unref(r);
        return shown;
    }

    // True means only that the call was answered, not that an action ran: the click on the
    // disabled header also expects true.
    bool event(int id, const char* name) {
        auto menuPath = itemProperty("Menu");
        GVariant* r =
            panel.call(itemName, menuPath.value_or("/"), "com.canonical.dbusmenu", "Event",
                       g_variant_new("(isvu)", id, name, g_variant_new_int32(0), 0u));
        if (r) g_variant_unref(r);
        return r != nullptr;
    }

    BusPeer watcher, panel;
    std::string itemName, itemPath;
};

MenuItem item(std::string title, std::string action = {}) {
    MenuItem m;
    m.title = std::move(title);
    m.action = std::move(action);
    return m;
}

// The tests find items by position, so a change of order here must be made there too: 0 is the
// disabled header, 2 the separator, 4 the checked item and 6 the submenu. The two pickLang items
// share their action and differ in representedObject, which tells which one was clicked.
Menu sampleMenu() {
    Menu menu;
    auto header = item("Tesk is paused");
    header.enabled = false;
    menu.items.push_back(header);
    auto lesson = item("Start a lesson", "startLessonFromMenu");
    lesson.keyEquivalent = "l";
    lesson.modifiers = platform::commandKey | platform::shiftKey;
    menu.items.push_back(lesson);
    menu.items.push_back(MenuItem::makeSeparator());
    auto resume = item("Resume", "toggle");
    resume.keyEquivalent = "p";
    menu.items.push_back(resume);
    auto yue = item("Cantonese (spoken)", "pickLang");
    yue.state = MenuItem::State::on;
    yue.representedObject = "yue";
    menu.items.push_back(yue);
    auto zh = item("Mandarin", "pickLang");
    zh.representedObject = "zh";
    menu.items.push_back(zh);
    auto more = item("More");
    auto tone = item("Colour by tone", "toggleToneColours");
    tone.state = MenuItem::State::mixed;
    more.submenu = {Menu{"More", {tone}}};
    menu.items.push_back(more);
    return menu;
}

TEST_F(Tray, PanelReadsTheItemAndEveryMenuItemWithItsState) {
    AppIndicatorStatusBar bar("tesk-test", "tesk");
    EXPECT_FALSE(bar.hasItem());
    // Set before the item exists, so the label check below also covers a title kept until
    // createItem().
    bar.setTitle("粵 3");
    bar.createItem();
    bar.createItem(); // later calls do nothing
    EXPECT_TRUE(bar.hasItem());
    bar.setToolTip("Tesk: 3 words tesked today");
    bar.setMenu(sampleMenu());
    ASSERT_TRUE(spinUntil([&] { return !itemName.empty(); })) << "the item never registered";
    // The condition never holds, so this just runs the main context for 0.3 s, time for the label,
    // tooltip and menu to reach the bus.
    spinUntil([] { return false; }, 0.3);

    EXPECT_EQ(itemProperty("XAyatanaLabel"), "粵 3");
    // The tooltip is expected as the item's Title; the text given to setTitle() is the label
    // above.
    EXPECT_EQ(itemProperty("Title"), "Tesk: 3 words tesked today");
    EXPECT_EQ(itemProperty("IconName"), "tesk");
    EXPECT_EQ(itemProperty("Status"), "Active");

    auto root = layout();
    ASSERT_EQ(root.children.size(), 7u);
    auto& c = root.children;
    EXPECT_EQ(c[0].label, "Tesk is paused");
    EXPECT_FALSE(c[0].enabled);
    EXPECT_EQ(c[1].label, "Start a lesson");
    EXPECT_TRUE(c[1].enabled);
    // commandKey is expected as Control, and modifiers come before the key: command and shift with
    // l give Control, Shift, l.
    EXPECT_EQ(c[1].shortcut, (std::vector<std::vector<std::string>>{{"Control", "Shift", "l"}}));
    EXPECT_EQ(c[2].type, "separator");
    EXPECT_EQ(c[3].shortcut, (std::vector<std::vector<std::string>>{{"Control", "p"}}));
    EXPECT_EQ(c[4].toggleType, "checkmark");
    EXPECT_EQ(c[4].toggleState, 1);
    EXPECT_EQ(c[5].label, "Mandarin");
    EXPECT_TRUE(c[5].toggleType.empty());
    EXPECT_EQ(c[6].childrenDisplay, "submenu");
    ASSERT_EQ(c[6].children.size(), 1u);
    EXPECT_EQ(c[6].children[0].label, "Colour by tone");
    EXPECT_EQ(c[6].children[0].toggleType, "checkmark");

    // A new menu replaces the old one.
    Menu next;
    next.items.push_back(item("Pause", "toggle"));
    bar.setMenu(next);
    spinUntil([] { return false; }, 0.2);
    auto replaced = layout();
    ASSERT_EQ(replaced.children.size(), 1u);
    EXPECT_EQ(replaced.children[0].label, "Pause");
}

TEST_F(Tray, ClickReachesTheChosenItemOnlyWhenItIsEnabled) {
    AppIndicatorStatusBar bar("tesk-click", "tesk");
    std::vector<MenuItem> chosen;
    bar.onAction([&](const MenuItem& m) { chosen.push_back(m); });
    int opened = 0;
    bar.onMenuWillOpen([&] { ++opened; });
    bar.createItem();
    bar.setMenu(sampleMenu());
    ASSERT_TRUE(spinUntil([&] { return !itemName.empty(); }));
    spinUntil([] { return false; }, 0.3);
    auto root = layout();
    ASSERT_EQ(root.children.size(), 7u);

    EXPECT_TRUE(event(root.children[0].id, "clicked")); // disabled header
    EXPECT_TRUE(event(root.children[5].id, "clicked")); // Mandarin
    EXPECT_TRUE(event(root.children[6].children[0].id, "clicked"));
    // Three clicks go out but only two may arrive. The extra 0.2 s gives a wrongly delivered third
    // one time to show, which the exact count then catches.
    ASSERT_TRUE(spinUntil([&] { return chosen.size() >= 2; }));
    spinUntil([] { return false; }, 0.2);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].action, "pickLang");
    EXPECT_EQ(chosen[0].representedObject, nlohmann::json("zh"));
    EXPECT_EQ(chosen[1].action, "toggleToneColours");

    // The panel opens the menu.
    EXPECT_TRUE(event(0, "opened"));
    spinUntil([&] { return opened > 0; }, 1);
    EXPECT_GT(opened, 0);
}

// The controller rebuilds its menu each time it will open, as the status
// menu does; taking in a menu must not itself count as the menu opening
// again, or the two keep each other busy without a panel ever asking.
TEST_F(Tray, RebuildingTheMenuAsItWillOpenSettles) {
    AppIndicatorStatusBar bar("tesk-rebuild", "tesk");
    int opened = 0;
    bar.onMenuWillOpen([&] {
        ++opened;
        // Rebuilds from an idle callback, after the handler has returned, rather than inside it.
        // The callback gets a bare pointer, so bar must still exist when it runs.
        g_idle_add_once(
            [](gpointer data) { static_cast<AppIndicatorStatusBar*>(data)->setMenu(sampleMenu()); },
            &bar);
    });
    bar.createItem();
    bar.setMenu(sampleMenu());
    ASSERT_TRUE(spinUntil([&] { return !itemName.empty(); }));
    // One second lets a loop show itself: if each setMenu() caused another opening, opened would
    // climb well past 2.
    spinUntil([] { return false; }, 1);
    EXPECT_LE(opened, 2);

    // A panel opening it still reaches the controller.
    int before = opened;
    EXPECT_TRUE(event(0, "opened"));
    spinUntil([&] { return opened > before; }, 1);
    spinUntil([] { return false; }, 0.5);
    EXPECT_GT(opened, before);
    // Allows the panel's opening and one more: with before at 1, a count of 2 or 3 passes and 4
    // fails.
    EXPECT_LE(opened, before + 2);
}

} // namespace
