// A small GTK3 window with known English text, for the accessibility
// integration test: labels of different sizes and weights, a read-only text
// view of two lines, an editable entry, a password entry and a button.
//
// It reports where GTK drew every character of its readable texts as one
// JSON line on standard output: once when the window is shown, and again for
// every line read on standard input. Rectangles are screen coordinates
// computed from the widgets' own Pango layouts, independently of the
// accessibility interfaces.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using nlohmann::json;

struct Widgets {
    GtkWidget* window = nullptr;
    GtkWidget* title = nullptr;
    GtkWidget* small = nullptr;
    GtkWidget* coloured = nullptr;
    GtkWidget* view = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* password = nullptr;
    GtkWidget* button = nullptr;
    GtkWidget* shownPage = nullptr;
    GtkWidget* hiddenPage = nullptr;
    GtkWidget* menu = nullptr;
    bool reported = false;
};

json rectJson(double x, double y, double w, double h) {
    return json::array({x, y, w, h});
}

// Every character of a label: its UTF-16 location and length and its screen
// rectangle (the logical rectangle Pango gives for its index).
json labelReport(const char* name, GtkWidget* label) {
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(label));
    const char* text = pango_layout_get_text(layout);
    int layoutX = 0, layoutY = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &layoutX, &layoutY);
    int originX = 0, originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(label), &originX, &originY);
    json chars = json::array();
    int location = 0;
    for (const char* p = text; *p; p = g_utf8_next_char(p)) {
        PangoRectangle r;
        pango_layout_index_to_pos(layout, int(p - text), &r);
        double x = r.x, w = r.width;
        if (w < 0) { // right-to-left runs report a negative width
            x += w;
            w = -w;
        }
        int length = g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
        chars.push_back({{"location", location},
                         {"length", length},
                         {"rect", rectJson(originX + layoutX + x / PANGO_SCALE,
                                           originY + layoutY + double(r.y) / PANGO_SCALE,
                                           w / PANGO_SCALE, double(r.height) / PANGO_SCALE)}});
        location += length;
    }
    return {{"name", name}, {"text", text}, {"chars", chars}};
}

// Every character of the text view, from the view's own iterator locations.
json viewReport(const char* name, GtkWidget* view) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    GdkWindow* textWindow = gtk_text_view_get_window(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT);
    int originX = 0, originY = 0;
    gdk_window_get_origin(textWindow, &originX, &originY);
    json chars = json::array();
    int location = 0;
    GtkTextIter it = start;
    for (const char* p = text; *p; p = g_utf8_next_char(p)) {
        GdkRectangle r;
        gtk_text_view_get_iter_location(GTK_TEXT_VIEW(view), &it, &r);
        int x = 0, y = 0;
        gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(view), GTK_TEXT_WINDOW_TEXT, r.x, r.y,
                                              &x, &y);
        int length = g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
        chars.push_back({{"location", location},
                         {"length", length},
                         {"rect", rectJson(originX + x, originY + y, r.width, r.height)}});
        location += length;
        gtk_text_iter_forward_char(&it);
    }
    json out = {{"name", name}, {"text", text}, {"chars", chars}};
    g_free(text);
    return out;
}

json widgetFrame(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    int originX = 0, originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(top), &originX, &originY);
    return rectJson(originX + x, originY + y, a.width, a.height);
}

void report(Widgets& w) {
    if (!w.reported) return; // not drawn yet; the first report follows the first drawing
    json texts = json::array({labelReport("title", w.title), labelReport("small", w.small),
                              labelReport("coloured", w.coloured), viewReport("view", w.view),
                              labelReport("page", w.shownPage)});
    json hidden = json::array();
    for (auto [name, widget] : {std::pair{"entry", w.entry}, std::pair{"password", w.password}}) {
        hidden.push_back({{"name", name},
                          {"text", gtk_entry_get_text(GTK_ENTRY(widget))},
                          {"frame", widgetFrame(widget)}});
    }
    json out = {
        {"pid", int(getpid())},
        {"texts", texts},
        {"unread", hidden},
        {"hidden", gtk_label_get_text(GTK_LABEL(w.hiddenPage))},
        {"button",
         {{"text", gtk_button_get_label(GTK_BUTTON(w.button))}, {"frame", widgetFrame(w.button)}}}};
    std::string line = out.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Where the open menu lies on screen, once it is drawn: {"menu": [x, y, w, h]}.
gboolean onMenuDrawn(GtkWidget* menu, cairo_t*, gpointer) {
    static GtkWidget* reportedFor = nullptr;
    if (reportedFor == menu) return FALSE;
    reportedFor = menu;
    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
    GdkRectangle r{};
    gdk_window_get_frame_extents(window, &r);
    std::string line = json{{"menu", rectJson(r.x, r.y, r.width, r.height)}}.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return FALSE;
}

// A pop-up menu over the title, as a user opens one over a window's text.
void openMenu(Widgets& w) {
    if (!w.menu) {
        w.menu = gtk_menu_new();
        for (const char* item : {"Cut the selected text and keep it on the clipboard for later",
                                 "Copy the selected text", "Paste the text", "Delete it"})
            gtk_menu_shell_append(GTK_MENU_SHELL(w.menu), gtk_menu_item_new_with_label(item));
        gtk_widget_show_all(w.menu);
        g_signal_connect_after(w.menu, "draw", G_CALLBACK(onMenuDrawn), nullptr);
    }
    gtk_menu_popup_at_widget(GTK_MENU(w.menu), w.title, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, nullptr);
}

// Each line on standard input is a command, answered with a report:
// "retitle" and "restore" change the title label's text and set it back;
// "menu" opens a menu over the title (reported apart once drawn) and
// "unmenu" closes it; anything else only asks for the report.
gboolean onInput(gint fd, GIOCondition, gpointer data) {
    auto& w = *static_cast<Widgets*>(data);
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    if (n <= 0) { // the test went away
        if (GApplication* app = g_application_get_default()) g_application_quit(app);
        return G_SOURCE_REMOVE;
    }
    std::string input(buf, std::size_t(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = input.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string command = input.substr(start, nl - start);
        if (w.title && command == "retitle")
            gtk_label_set_text(GTK_LABEL(w.title), "Welcome to the garden by the river");
        if (w.title && command == "restore")
            gtk_label_set_text(GTK_LABEL(w.title), "Welcome to the garden");
        if (w.title && command == "menu") {
            openMenu(w);
            continue;
        }
        if (w.menu && command == "unmenu") gtk_menu_popdown(GTK_MENU(w.menu));
        report(w);
    }
    return G_SOURCE_CONTINUE;
}

// The first report waits until the window has been drawn once, so that the
// layouts and window positions are real.
gboolean onDrawn(GtkWidget*, cairo_t*, gpointer data) {
    auto& w = *static_cast<Widgets*>(data);
    if (!w.reported) {
        w.reported = true;
        g_idle_add(
            [](gpointer d) -> gboolean {
                report(*static_cast<Widgets*>(d));
                return G_SOURCE_REMOVE;
            },
            &w);
    }
    return FALSE;
}

GtkWidget* styledLabel(const char* text, int points, PangoWeight weight, const PangoColor* colour) {
    GtkWidget* label = gtk_label_new(text);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_size_new(points * PANGO_SCALE));
    pango_attr_list_insert(attrs, pango_attr_weight_new(weight));
    if (colour)
        pango_attr_list_insert(attrs,
                               pango_attr_foreground_new(colour->red, colour->green, colour->blue));
    pango_attr_list_insert(attrs, pango_attr_family_new("DejaVu Sans"));
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    pango_attr_list_unref(attrs);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    return label;
}

void build(GtkApplication* app, gpointer data) {
    auto& w = *static_cast<Widgets*>(data);
    w.window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(w.window), "Tesk accessibility test");
    gtk_window_set_default_size(GTK_WINDOW(w.window), 760, 480);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 16);
    gtk_container_add(GTK_CONTAINER(w.window), box);

    const PangoColor red{0xC000, 0x1000, 0x2000};
    w.title = styledLabel("Welcome to the garden", 24, PANGO_WEIGHT_BOLD, nullptr);
    w.small = styledLabel("The old house stands near the river", 9, PANGO_WEIGHT_NORMAL, nullptr);
    w.coloured =
        styledLabel("Every morning the children walk to school", 13, PANGO_WEIGHT_NORMAL, &red);
    gtk_box_pack_start(GTK_BOX(box), w.title, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), w.small, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), w.coloured, FALSE, FALSE, 0);

    // Two lines; the emoji before "tree" lies outside the Basic Multilingual
    // Plane, so the character offsets and the UTF-16 offsets differ after it.
    w.view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(w.view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(w.view), FALSE);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.view)),
                             "The water is cold in winter.\n"
                             "A caf\u00e9 by the \U0001F333 tree sells bread.",
                             -1);
    gtk_box_pack_start(GTK_BOX(box), w.view, FALSE, FALSE, 0);

    w.entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(w.entry), "The secret garden door");
    gtk_box_pack_start(GTK_BOX(box), w.entry, FALSE, FALSE, 0);

    w.password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(w.password), FALSE);
    gtk_entry_set_text(GTK_ENTRY(w.password), "house river bread");
    gtk_box_pack_start(GTK_BOX(box), w.password, FALSE, FALSE, 0);

    w.button = gtk_button_new_with_label("Open the window");
    gtk_widget_set_halign(w.button, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(box), w.button, FALSE, FALSE, 0);

    // A notebook whose second page is not on screen.
    GtkWidget* notebook = gtk_notebook_new();
    w.shownPage = styledLabel("Fresh bread every morning", 11, PANGO_WEIGHT_NORMAL, nullptr);
    w.hiddenPage = styledLabel("A mountain far away", 11, PANGO_WEIGHT_NORMAL, nullptr);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), w.shownPage, gtk_label_new("First"));
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), w.hiddenPage, gtk_label_new("Second"));
    gtk_box_pack_start(GTK_BOX(box), notebook, FALSE, FALSE, 0);

    g_signal_connect_after(w.window, "draw", G_CALLBACK(onDrawn), &w);
    gtk_widget_show_all(w.window);
    // Keep the keyboard focus off the entries, so that nothing is selected.
    gtk_widget_grab_focus(w.button);
}

} // namespace

// Usage: tesk-a11y-testapp [--app-id ID]
int main(int argc, char** argv) {
    const char* appId = "org.tesk.A11yTestApp";
    if (argc == 3 && std::string(argv[1]) == "--app-id") appId = argv[2];
    Widgets w;
    GtkApplication* app = gtk_application_new(appId, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(build), &w);
    g_unix_fd_add(0, G_IO_IN, onInput, &w);
    char* args[] = {argv[0], nullptr};
    int status = g_application_run(G_APPLICATION(app), 1, args);
    g_object_unref(app);
    return status;
}
