// tesk-demo-app: a small window of everyday English interface text (a menu
// bar, a heading, a few lines and buttons) for Tesk to draw its words over
// when there is no other application to show it on.
//
// Usage: tesk-demo-app [--change]
// With --change, a line on standard input swaps the lines for others, so the
// words move (used to watch the overlay follow a change).

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <string>
#include <unistd.h>

namespace {

struct Window {
    GtkWidget* lines[4] = {};
    bool changed = false;
};

const char* const firstLines[4] = {
    "Open a new window to read your message",
    "Save the file before you close the window",
    "Search your music, photos and pictures",
    "Change the language and the time of your calendar",
};
const char* const otherLines[4] = {
    "Your friend sent a message today",
    "Open the settings to change the language",
    "Save this picture to your photos",
    "Search for help",
};

GtkWidget* label(const char* text, int points, bool bold) {
    GtkWidget* widget = gtk_label_new(text);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_size_new(points * PANGO_SCALE));
    if (bold) pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(widget), attrs);
    pango_attr_list_unref(attrs);
    gtk_widget_set_halign(widget, GTK_ALIGN_START);
    return widget;
}

GtkWidget* menuBar() {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const char* name : {"File", "Edit", "View", "Help"}) {
        GtkWidget* item = gtk_menu_item_new_with_label(name);
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Open"));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    }
    return bar;
}

// A line on standard input swaps the lines; at the end of input the window
// stays as it is.
gboolean onInput(gint fd, GIOCondition, gpointer data) {
    auto& w = *static_cast<Window*>(data);
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return G_SOURCE_REMOVE;
    w.changed = !w.changed;
    for (int i = 0; i < 4; ++i)
        gtk_label_set_text(GTK_LABEL(w.lines[i]), (w.changed ? otherLines : firstLines)[i]);
    return G_SOURCE_CONTINUE;
}

void build(GtkApplication* app, gpointer data) {
    auto& w = *static_cast<Window*>(data);
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "Notes");
    gtk_window_set_default_size(GTK_WINDOW(window), 720, 440);

    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), outer);
    gtk_box_pack_start(GTK_BOX(outer), menuBar(), FALSE, FALSE, 0);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_container_set_border_width(GTK_CONTAINER(box), 20);
    gtk_box_pack_start(GTK_BOX(outer), box, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), label("Settings", 22, true), FALSE, FALSE, 0);
    for (int i = 0; i < 4; ++i) {
        w.lines[i] = label(firstLines[i], i == 0 ? 15 : 12, false);
        gtk_box_pack_start(GTK_BOX(box), w.lines[i], FALSE, FALSE, 0);
    }
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    for (const char* name : {"Open", "Save", "Help"})
        gtk_box_pack_start(GTK_BOX(buttons), gtk_button_new_with_label(name), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    gtk_widget_show_all(window);
}

} // namespace

int main(int argc, char** argv) {
    Window w;
    GtkApplication* app = gtk_application_new("org.tesk.DemoApp", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(build), &w);
    if (argc > 1 && std::string(argv[1]) == "--change") g_unix_fd_add(0, G_IO_IN, onInput, &w);
    char* args[] = {argv[0], nullptr};
    int status = g_application_run(G_APPLICATION(app), 1, args);
    g_object_unref(app);
    return status;
}
