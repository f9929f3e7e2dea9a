// Another program with a selection, for the text service's test: it owns the
// PRIMARY selection with the text of its argument (or, with "--repeat N
// TEXT", the text repeated N times), prints "ready" and serves requests
// until it is stopped.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv) || argc < 2) return 2;
    std::string text = argv[1];
    if (text == "--repeat" && argc > 3) {
        text.clear();
        for (long i = std::strtol(argv[2], nullptr, 10); i > 0; --i)
            text += argv[3];
    }
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY), text.c_str(),
                           int(text.size()));
    std::printf("ready\n");
    std::fflush(stdout);
    gtk_main();
    return 0;
}
