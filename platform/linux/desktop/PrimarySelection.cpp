/*
 * Reads the selection asynchronously through GTK and passes the text to a callback in this process
 * or to another running copy. `read` moves its callback to the heap, and `received` takes it back
 * and frees it after the answer.
 */
#include "platform/linux/desktop/PrimarySelection.h"

#include <gtk/gtk.h>

#include <memory>

namespace tesk::platform::linuxdesktop::PrimarySelection {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

void received(GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    std::optional<std::string> out;
    // A null text leaves `out` absent, which callers can tell from an empty string.
    if (text) out = text;
    if (*done) (*done)(std::move(out));
}

} // namespace

void read(Done done) {
    GtkClipboard* primary = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
    if (!primary) {
        if (done) done(std::nullopt);
        return;
    }
    gtk_clipboard_request_text(primary, received, new Done(std::move(done)));
}

void save(DbusSingleInstance& instance,
          std::function<void(const std::optional<std::string>&)> local,
          std::function<void(bool)> done) {
    // The route is fixed before the read starts, so a copy that appears while the answer is
    // pending does not change it.
    bool elsewhere = instance.runningCopy().has_value();
    // `instance` is the process's one channel and outlives the answer.
    read([&instance, elsewhere, local = std::move(local),
          done = std::move(done)](std::optional<std::string> text) {
        if (!elsewhere) {
            if (local) local(text);
            if (done) done(true);
            return;
        }
        if (!text) {
            if (done) done(false);
            return;
        }
        instance.saveTextInRunning(*text, [done](bool answered) {
            if (done) done(answered);
        });
    });
}

} // namespace tesk::platform::linuxdesktop::PrimarySelection
