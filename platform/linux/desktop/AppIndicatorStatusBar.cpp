#include "platform/linux/desktop/AppIndicatorStatusBar.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/server.h>

#include <optional>

namespace tesk::platform::linuxdesktop {

struct AppIndicatorStatusBar::State {
    std::string id;
    std::string iconName;
    std::string iconFolder;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr; // owned (a floating reference sunk at creation)
    std::optional<Menu> model; // what `menu` was built from
    GtkAccelGroup* accelerators = nullptr;
    std::string title;
    std::string toolTip;
    std::function<void(const MenuItem&)> action;
    std::function<void()> willOpen;
};

namespace {

using State = AppIndicatorStatusBar::State;

// What a GTK menu item's "activate" hands back: a copy of the model's item.
struct Chosen {
    std::weak_ptr<State> state;
    MenuItem item;
};

// The root item of the menu the indicator exports (a new reference), or
// null.
DbusmenuMenuitem* exportedRoot(AppIndicator* indicator) {
    DbusmenuServer* server = nullptr;
    g_object_get(indicator, "dbus-menu-server", &server, nullptr);
    if (!server) return nullptr;
    DbusmenuMenuitem* root = nullptr;
    g_object_get(server, DBUSMENU_SERVER_PROP_ROOT_NODE, &root, nullptr);
    g_object_unref(server);
    return root;
}

// Tells the owner of a signal's data that the menu will open.
void willOpen(gpointer data) {
    auto owner = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (owner && owner->willOpen) owner->willOpen();
}

GdkModifierType gdkModifiers(unsigned modifiers) {
    unsigned mask = 0;
    if (modifiers & (commandKey | controlKey)) mask |= GDK_CONTROL_MASK;
    if (modifiers & optionKey) mask |= GDK_MOD1_MASK;
    if (modifiers & shiftKey) mask |= GDK_SHIFT_MASK;
    return GdkModifierType(mask);
}

// The key of a key equivalent: its first character, lower case (an upper-case
// letter already implies Shift).
guint keyValue(const std::string& keyEquivalent, unsigned& modifiers) {
    if (keyEquivalent.empty() || !g_utf8_validate(keyEquivalent.c_str(), -1, nullptr)) return 0;
    gunichar c = g_utf8_get_char(keyEquivalent.c_str());
    if (g_unichar_isupper(c)) {
        modifiers |= shiftKey;
        c = g_unichar_tolower(c);
    }
    return gdk_unicode_to_keyval(c);
}

GtkWidget* buildMenu(const Menu& model, const std::shared_ptr<State>& state);

GtkWidget* buildItem(const MenuItem& model, const std::shared_ptr<State>& state) {
    if (model.separator) return gtk_separator_menu_item_new();
    GtkWidget* item = nullptr;
    if (model.state != MenuItem::State::off) {
        item = gtk_check_menu_item_new_with_label(model.title.c_str());
        // Set before "activate" is connected: a change of state activates.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
        if (model.state == MenuItem::State::mixed)
            gtk_check_menu_item_set_inconsistent(GTK_CHECK_MENU_ITEM(item), TRUE);
    } else {
        item = gtk_menu_item_new_with_label(model.title.c_str());
    }
    gtk_widget_set_sensitive(item, model.enabled);
    if (!model.toolTip.empty()) gtk_widget_set_tooltip_text(item, model.toolTip.c_str());
    unsigned modifiers = model.modifiers;
    if (guint key = keyValue(model.keyEquivalent, modifiers))
        gtk_widget_add_accelerator(item, "activate", state->accelerators, key,
                                   gdkModifiers(modifiers), GTK_ACCEL_VISIBLE);
    if (!model.submenu.empty()) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), buildMenu(model.submenu.front(), state));
    } else if (model.enabled) {
        // A disabled item is information only: a panel that still sends its
        // click reaches nothing.
        g_signal_connect_data(
            item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                auto* chosen = static_cast<Chosen*>(data);
                auto owner = chosen->state.lock();
                if (!owner || !owner->action) return;
                auto copy = chosen->item;
                owner->action(copy);
            }),
            new Chosen{state, model},
            [](gpointer data, GClosure*) { delete static_cast<Chosen*>(data); }, GConnectFlags(0));
    }
    gtk_widget_show(item);
    return item;
}

GtkWidget* buildMenu(const Menu& model, const std::shared_ptr<State>& state) {
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), state->accelerators);
    for (auto& item : model.items)
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), buildItem(item, state));
    return menu;
}

} // namespace

AppIndicatorStatusBar::AppIndicatorStatusBar(std::string id, std::string iconName,
                                             std::string iconFolder)
    : state_(std::make_shared<State>()) {
    state_->id = std::move(id);
    state_->iconName = std::move(iconName);
    state_->iconFolder = std::move(iconFolder);
}

AppIndicatorStatusBar::~AppIndicatorStatusBar() {
    // The menu goes first, while the accelerator group its items point at
    // still exists.
    if (state_->menu) {
        gtk_widget_destroy(state_->menu);
        g_object_unref(state_->menu);
    }
    if (state_->indicator) {
        app_indicator_set_status(state_->indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(state_->indicator);
    }
    if (state_->accelerators) g_object_unref(state_->accelerators);
}

void AppIndicatorStatusBar::createItem() {
    if (state_->indicator) return;
    state_->accelerators = gtk_accel_group_new();
    state_->indicator = app_indicator_new(state_->id.c_str(), state_->iconName.c_str(),
                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!state_->iconFolder.empty())
        app_indicator_set_icon_theme_path(state_->indicator, state_->iconFolder.c_str());
    if (!state_->title.empty()) setTitle(state_->title);
    if (!state_->toolTip.empty()) setToolTip(state_->toolTip);
    // A tray shows an item only with a menu: start with an empty one.
    setMenu(Menu{});
    app_indicator_set_status(state_->indicator, APP_INDICATOR_STATUS_ACTIVE);
}

bool AppIndicatorStatusBar::hasItem() const {
    return state_->indicator != nullptr;
}

void AppIndicatorStatusBar::setTitle(const std::string& title) {
    state_->title = title;
    if (state_->indicator) app_indicator_set_label(state_->indicator, title.c_str(), nullptr);
}

void AppIndicatorStatusBar::setToolTip(const std::string& toolTip) {
    state_->toolTip = toolTip;
    if (state_->indicator) app_indicator_set_title(state_->indicator, toolTip.c_str());
}

void AppIndicatorStatusBar::setIcon(const std::string& iconName) {
    state_->iconName = iconName;
    if (state_->indicator)
        app_indicator_set_icon_full(state_->indicator, iconName.c_str(), state_->toolTip.c_str());
}

void AppIndicatorStatusBar::setMenu(const Menu& menu) {
    if (!state_->indicator) return;
    // The controller rebuilds its menu whenever the menu will open; a menu
    // equal to the one exported is left as it is, so the panel keeps the
    // menu it is about to show.
    if (state_->model == menu) return;
    state_->model = menu;
    GtkWidget* old = state_->menu;
    state_->menu = buildMenu(menu, state_);
    g_object_ref_sink(state_->menu);
    app_indicator_set_menu(state_->indicator, GTK_MENU(state_->menu));
    // A panel about to open the menu tells the exported root: by "about to
    // show" and by the "opened" event (panels send either or both). The GTK
    // menu's own "show" is no sign of it: the exporter shows the menu as it
    // takes it in.
    if (DbusmenuMenuitem* root = exportedRoot(state_->indicator)) {
        auto connect = [&](const char* signal, GCallback callback) {
            g_signal_connect_data(
                root, signal, callback, new std::weak_ptr<State>(state_),
                [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); },
                GConnectFlags(0));
        };
        connect(DBUSMENU_MENUITEM_SIGNAL_ABOUT_TO_SHOW,
                G_CALLBACK(+[](DbusmenuMenuitem*, gpointer data) -> gboolean {
                    willOpen(data);
                    return FALSE;
                }));
        connect(
            DBUSMENU_MENUITEM_SIGNAL_EVENT "::" DBUSMENU_MENUITEM_EVENT_OPENED,
            G_CALLBACK(+[](DbusmenuMenuitem*, gchar*, GVariant*, guint, gpointer data) -> gboolean {
                willOpen(data);
                return FALSE;
            }));
        g_object_unref(root);
    }
    if (old) {
        gtk_widget_destroy(old);
        g_object_unref(old);
    }
}

void AppIndicatorStatusBar::onAction(std::function<void(const MenuItem&)> handler) {
    state_->action = std::move(handler);
}

void AppIndicatorStatusBar::onMenuWillOpen(std::function<void()> handler) {
    state_->willOpen = std::move(handler);
}

} // namespace tesk::platform::linuxdesktop
