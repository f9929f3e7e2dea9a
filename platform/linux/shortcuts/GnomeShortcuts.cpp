/*
 * Gathers the texts of GNOME's key bindings from GSettings into one list. For each schema in a
 * fixed table that is installed, collect adds its string values, and a schema that lists custom
 * shortcuts has each of those opened at its own path. The texts go out as stored, neither parsed
 * nor freed of duplicates. GLib objects are released by hand, so every path through the loop must
 * pair its lookups with unrefs.
 */
#include "platform/linux/shortcuts/GnomeShortcuts.h"

#include <gio/gio.h>

namespace tesk::platform::linuxdesktop {

namespace {

const char* const schemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};

const char* const customSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";

// Every string and string-list value of the settings object.
void collect(GSettings* settings, GSettingsSchema* schema, std::vector<std::string>& out) {
    gchar** keys = g_settings_schema_list_keys(schema);
    for (gchar** key = keys; key && *key; ++key) {
        GVariant* value = g_settings_get_value(settings, *key);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
            gsize n = 0;
            // Only the array belongs to the caller; the strings stay inside value. That is why
            // they are copied before the unref and the array is released with g_free, not
            // g_strfreev.
            const gchar** items = g_variant_get_strv(value, &n);
            for (gsize i = 0; i < n; ++i)
                if (items[i] && *items[i]) out.emplace_back(items[i]);
            g_free(items);
        } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
            const gchar* text = g_variant_get_string(value, nullptr);
            if (text && *text) out.emplace_back(text);
        }
        g_variant_unref(value);
    }
    g_strfreev(keys);
}

} // namespace

std::vector<std::string> GnomeShortcuts::accelerators() const {
    std::vector<std::string> out;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return out;
    for (auto id : schemas) {
        // TRUE searches the parent sources as well. Looking a schema up first matters, because
        // g_settings_new aborts the process when its schema is not installed.
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
        if (!schema) continue;
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        collect(settings, schema, out);

        // The user's custom shortcuts: a list of paths, each with a "binding".
        GSettingsSchema* custom = g_settings_schema_source_lookup(source, customSchema, TRUE);
        // Reading a key the schema does not have is a fatal error in GSettings, so the key is
        // checked before it is read.
        if (custom && g_settings_schema_has_key(schema, "custom-keybindings")) {
            gchar** paths = g_settings_get_strv(settings, "custom-keybindings");
            for (gchar** path = paths; path && *path; ++path) {
                // The custom schema has no fixed path of its own: one schema serves all custom
                // shortcuts, and the path picks which one is read.
                GSettings* one = g_settings_new_full(custom, nullptr, *path);
                gchar* binding = g_settings_get_string(one, "binding");
                if (binding && *binding) out.emplace_back(binding);
                g_free(binding);
                g_object_unref(one);
            }
            g_strfreev(paths);
        }
        if (custom) g_settings_schema_unref(custom);
        g_object_unref(settings);
        g_settings_schema_unref(schema);
    }
    return out;
}

} // namespace tesk::platform::linuxdesktop
