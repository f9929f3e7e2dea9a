/*
 * Shows local pages in GTK windows, serving them from a folder through a URI scheme of its own.
 * The host and its windows share one Context: loadFile sets its root, and later scheme requests
 * are resolved against it. A page's message goes through a DOM event to an isolated script world
 * and from there to onScriptMessage, which restores its body and sender. Signal handlers mostly
 * take a raw pointer to the window's Shared state and are disconnected before it dies, while
 * script completions hold weak pointers and stay silent once the window is gone.
 */
#include "platform/linux/desktop/WebKitWebHost.h"

#include "platform/JsonInput.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace tesk::platform::linuxdesktop {

namespace fs = std::filesystem;

namespace {

constexpr const char* host = "app";
// A script world of its own sees the same DOM as the page but has separate globals, so the page's
// scripts cannot reach the handler object that WebKit puts there.
constexpr const char* relayWorld = "tesk-host";
// Both scripts must use the same name: pageShim dispatches this event on the document and
// relayScript listens for it there.
constexpr const char* relayEvent = "tesk-host-post";

std::string schemePrefix() {
    return std::string(WebKitWebHost::scheme) + "://" + host + "/";
}

// The page's world: a postMessage of the handler's name that hands the
// message, as JSON text, to the relay world through a DOM event. A message
// must be a plain object made in this very frame: a same-origin sub-frame
// calling the top frame's function passes objects of its own realm, whose
// prototype is not this frame's Object.prototype. The functions it relies on
// are taken at document start, before the page's own scripts run.
std::string pageShim(const std::string& handler) {
    // Dumping the names as JSON yields quoted and escaped string literals, so a quote or backslash
    // in the handler's name cannot break the script's syntax.
    nlohmann::json name = handler, event = relayEvent;
    return "(() => { const proto = Object.prototype, protoOf = Object.getPrototypeOf, "
           "stringify = JSON.stringify, Event = CustomEvent, dispatch = "
           "EventTarget.prototype.dispatchEvent.bind(document);\n"
           "const post = (m) => { if (m === null || typeof m !== 'object' || protoOf(m) !== "
           "proto) return; dispatch(new Event(" +
           event.dump() +
           ", { detail: stringify(m) })); };\n"
           "const handlers = {}; handlers[" +
           name.dump() +
           "] = Object.freeze({ postMessage: post });\n"
           "Object.defineProperty(window, 'webkit', { value: Object.freeze({ messageHandlers: "
           "Object.freeze(handlers) }), configurable: false, writable: false }); })();";
}

// The relay world: passes each message on to the real handler, with the URL
// of the document that sent it.
std::string relayScript(const std::string& handler) {
    // The body stays JSON text inside the relayed object, so the receiver parses twice: first the
    // envelope with url and body, then the body itself.
    nlohmann::json name = handler, event = relayEvent;
    return "document.addEventListener(" + event.dump() +
           ", (e) => { if (typeof e.detail !== 'string') return; "
           "window.webkit.messageHandlers[" +
           name.dump() + "].postMessage({ url: location.href, body: e.detail }); });";
}

std::string fileURL(const fs::path& path) {
    // GLib accepts only absolute paths here and escapes special characters; a relative path gives
    // null, which becomes an empty string.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string result = uri ? uri : "";
    g_free(uri);
    return result;
}

} // namespace

// One object per host, held by the host and by each window it creates. A root set by one window's
// loadFile therefore also governs what the host's other windows are served.
struct WebKitWebHost::Context {
    std::map<std::string, fs::path> extraFiles;
    fs::path root; // as the caller named it; empty until a page is loaded
    WebKitWebContext* web = nullptr;

    // Our scheme's URL as the folder's file URL; other URLs unchanged.
    std::string hostURL(const std::string& url) const {
        auto prefix = schemePrefix();
        if (root.empty() || url.rfind(prefix, 0) != 0) return url;
        std::string rest = url.substr(prefix.size());
        rest = rest.substr(0, rest.find_first_of("?#"));
        gchar* decoded = g_uri_unescape_string(rest.c_str(), nullptr);
        // GLib returns null for a malformed escape or an encoded zero byte, so such an address is
        // told as a fixed placeholder path.
        if (!decoded) return "file:///nonexistent";
        std::string path = decoded;
        g_free(decoded);
        return fileURL(root / path);
    }
    std::string protocolOf(const std::string& url) const {
        if (url.rfind(schemePrefix(), 0) == 0) return "file";
        auto colon = url.find(':');
        return colon == std::string::npos ? std::string() : url.substr(0, colon);
    }
};

std::string WebKitWebHost::schemeURL(const std::string& relativePath) {
    // Slashes stay as they are and other reserved characters are escaped: "a b/c?.html" becomes
    // "a%20b/c%3F.html". Without that, serve would cut the name at its question mark.
    gchar* escaped = g_uri_escape_string(relativePath.c_str(), "/", FALSE);
    std::string url = schemePrefix() + escaped;
    g_free(escaped);
    return url;
}

std::optional<fs::path> WebKitWebHost::resolve(const fs::path& root, const std::string& requestPath,
                                               const std::map<std::string, fs::path>& extraFiles) {
    // Decoding comes before the segments are checked, since "%2e%2e" would otherwise pass the test
    // for "..". The path is then reduced to a plain relative form, so "/a/./b%20c.js" becomes "a/b
    // c.js", and the keys of extraFiles must be written in that form to match.
    if (root.empty()) return std::nullopt;
    gchar* decoded = g_uri_unescape_string(requestPath.c_str(), nullptr);
    if (!decoded) return std::nullopt;
    std::string path = decoded;
    g_free(decoded);
    if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
        return std::nullopt;
    // Walk the segments: "." and empty ones go, ".." refuses the request.
    std::string relative;
    std::size_t start = 0;
    // The comparison includes size() so that a trailing slash yields one last empty segment, which
    // is dropped. For "a/b" the start goes 0, 2, 4 and the loop ends, because a segment without a
    // slash after it sets end to the size, 3.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") return std::nullopt;
        relative += (relative.empty() ? "" : "/") + segment;
    }
    if (relative.empty()) return std::nullopt;
    std::error_code error;
    // An extra file is looked up first and may lie outside the root. Its key hides a file of the
    // same name in the folder, even when the extra file itself is missing.
    if (auto extra = extraFiles.find(relative); extra != extraFiles.end()) {
        if (!fs::is_regular_file(extra->second, error)) return std::nullopt;
        return extra->second;
    }
    // Links inside the folder may point anywhere: the real path must still
    // lie inside the real folder.
    auto canonicalRoot = fs::canonical(root, error);
    if (error) return std::nullopt;
    // canonical fails for a path that does not exist, so a missing file is refused here as well.
    auto file = fs::canonical(canonicalRoot / relative, error);
    if (error || !fs::is_regular_file(file, error)) return std::nullopt;
    // The closing slash keeps sibling folders out: with root /srv/ui, the file /srv/ui-old/x
    // begins with "/srv/ui" but not with "/srv/ui/".
    auto prefix = canonicalRoot.string() + "/";
    if (file.string().rfind(prefix, 0) != 0) return std::nullopt;
    return file;
}

namespace {

using Context = WebKitWebHost::Context;

// Each request must be finished once, with an error or with a stream, or the page would wait for
// it. When the host's Context is gone or the URL has no usable file, the answer is "not found".
void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto context = static_cast<std::weak_ptr<Context>*>(data)->lock();
    std::optional<fs::path> file;
    if (context) {
        const gchar* uri = webkit_uri_scheme_request_get_uri(request);
        std::string url = uri ? uri : "";
        auto prefix = schemePrefix();
        if (url.rfind(prefix, 0) == 0) {
            std::string rest = url.substr(prefix.size());
            rest = rest.substr(0, rest.find_first_of("?#"));
            file = WebKitWebHost::resolve(context->root, rest, context->extraFiles);
        }
    }
    gchar* contents = nullptr;
    gsize length = 0;
    // The read runs only when there is a file, and a failed read leaves `contents` null, so the
    // error path has nothing to free.
    if (!file || !g_file_get_contents(file->c_str(), &contents, &length, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    gchar* type = g_content_type_guess(file->c_str(), reinterpret_cast<const guchar*>(contents),
                                       length, nullptr);
    gchar* mime = g_content_type_get_mime_type(type);
    std::string extension = file->extension().string();
    std::string mimeType = mime ? mime : "application/octet-stream";
    // Module scripts and style sheets load only with their proper types.
    if (extension == ".js" || extension == ".mjs") mimeType = "text/javascript";
    if (extension == ".css") mimeType = "text/css";
    if (extension == ".json") mimeType = "application/json";
    g_free(mime);
    g_free(type);
    // The stream takes over `contents` and releases it with g_free, so it must not be freed here.
    // The request keeps its own reference to the stream, which is why ours is dropped after
    // finishing.
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, gssize(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, gint64(length), mimeType.c_str());
    g_object_unref(stream);
}

// The state a window and its callbacks have in common. The window holds the lasting strong
// reference, so a weak pointer that no longer locks tells a late callback that the window has been
// destroyed.
struct Shared {
    std::shared_ptr<Context> context;
    WebWindow::Handlers handlers;
    std::string handlerName;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Counts the navigations started, so that the end of an earlier one is
    // not reported once a later one began.
    unsigned loads = 0;
};

// The load has finished only once the page's own scripts ran: WebKit may say
// it finished while module scripts served by our scheme are still to run
// (the document is then "interactive"), so wait for the window's load event
// in the page before telling the host.
void finishWhenLoaded(const std::shared_ptr<Shared>& shared) {
    // An array rather than a pointer, so that sizeof gives the text's length; the 1 subtracted
    // below is its terminating zero.
    static constexpr char body[] =
        "if (document.readyState !== 'complete')\n"
        "    await new Promise((done) => window.addEventListener('load', done, { once: true }));\n"
        "return true;";
    struct Waiting {
        std::weak_ptr<Shared> shared;
        unsigned load;
    };
    webkit_web_view_call_async_javascript_function(
        shared->view, body, gssize(sizeof body - 1), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // GIO calls back on failure too, so taking ownership first frees the record on each
            // path.
            std::unique_ptr<Waiting> waiting(static_cast<Waiting*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value) g_object_unref(value);
            g_clear_error(&error);
            auto s = waiting->shared.lock();
            // If load 1 is waiting when another navigation raises `loads` to 2, its stored 1 no
            // longer matches and its end is not reported. A script error was only cleared above
            // and does not hold the report back.
            if (s && s->loads == waiting->load && s->handlers.didFinish) s->handlers.didFinish();
        },
        new Waiting{shared, shared->loads});
}

std::optional<nlohmann::json> toJson(JSCValue* value) {
    // A missing or undefined value becomes JSON null inside a filled optional, so a script that
    // returns nothing still counts as having answered.
    if (!value || jsc_value_is_undefined(value)) return nlohmann::json();
    gchar* text = jsc_value_to_json(value, 0);
    if (!text) return nlohmann::json();
    auto parsed = parseJsonInput(text);
    g_free(text);
    return parsed;
}

Navigation::Type navigationType(WebKitNavigationType type) {
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return Navigation::Type::linkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return Navigation::Type::formSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return Navigation::Type::backForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return Navigation::Type::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return Navigation::Type::formResubmitted;
    default:
        return Navigation::Type::other;
    }
}

// G_CALLBACK casts the type away, so the compiler does not check that the callback fits the
// signal; its parameters must be right by hand. The raw Shared pointer is also the key by which
// the destructor finds these connections.
template <typename F> void connect(gpointer object, const char* signal, F callback, Shared* s) {
    g_signal_connect(object, signal, G_CALLBACK(callback), s);
}

class WebKitWindow final : public WebWindow {
public:
    WebKitWindow(std::shared_ptr<Context> context, const WebWindowConfig& config,
                 Handlers handlers);
    ~WebKitWindow() override;

    void loadFile(const fs::path& file, const fs::path& readAccess) override;
    void evaluate(const std::string& script) override;
    void callAsync(const std::string& body,
                   std::function<void(std::optional<nlohmann::json>)> done) override;
    void show() override { gtk_window_present(GTK_WINDOW(s_->window)); }
    bool isVisible() const override { return gtk_widget_get_visible(s_->window); }
    void runOpenPanel(const OpenPanel& panel,
                      std::function<void(std::optional<std::vector<std::string>>)> done) override;

private:
    std::shared_ptr<Shared> s_;
};

// Unpacks what relayScript sent and drops anything of another shape without a reply. For a page
// that posts {a: 1}, the envelope's body is the text {"a":1}, which is parsed again to give the
// message its value.
void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* s = static_cast<Shared*>(data);
    if (!s->handlers.message) return;
    auto relayed = toJson(webkit_javascript_result_get_js_value(result));
    if (!relayed || !relayed->is_object()) return;
    auto url = relayed->find("url");
    auto body = relayed->find("body");
    if (url == relayed->end() || !url->is_string() || body == relayed->end() || !body->is_string())
        return;
    auto message = parseJsonInput(body->get<std::string>());
    if (!message) return;
    // The relay runs only in the top frame of our own pages.
    PageMessage page;
    page.body = std::move(*message);
    page.mainFrame = true;
    page.originProtocol = s->context->protocolOf(url->get<std::string>());
    page.url = s->context->hostURL(url->get<std::string>());
    s->handlers.message(page);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
    auto* s = static_cast<Shared*>(data);
    // FALSE leaves response decisions to WebKit's default. They must not go further, since the
    // cast below holds only for navigation and new-window decisions.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    Navigation navigation;
    // The host sees our pages as file URLs. The test for "file:" further down therefore uses the
    // raw address: applied to this translated one, it would refuse our own pages too.
    navigation.url = s->context->hostURL(uri ? uri : "");
    navigation.type = navigationType(webkit_navigation_action_get_navigation_type(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        const gchar* frame = webkit_navigation_action_get_frame_name(action);
        navigation.targetIsMainFrame = !frame || !*frame;
    }
    // This view never reads files directly, whatever the host decides.
    bool allowed = std::string(uri ? uri : "").rfind("file:", 0) != 0 && s->handlers.decidePolicy &&
                   s->handlers.decidePolicy(navigation);
    // New windows are never opened here: the host has had its say (a web link
    // goes to the browser), and our pages stay in this one window.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) allowed = false;
    if (allowed)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    // TRUE tells WebKit that the decision has been made here, by the use or ignore call above.
    return TRUE;
}

// Denies by default: requests other than for user media are refused without asking the host, as
// are media requests when no mediaPermission handler is set.
gboolean onPermission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto* s = static_cast<Shared*>(data);
    bool granted = false;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        bool audio = webkit_user_media_permission_is_for_audio_device(media);
        bool video = webkit_user_media_permission_is_for_video_device(media);
        MediaRequest ask;
        const gchar* uri = webkit_web_view_get_uri(view);
        ask.originProtocol = s->context->protocolOf(uri ? uri : "");
        // With neither device this chain ends at microphone, but the audio-or-video test below
        // then refuses before the host is asked.
        ask.type = audio && video ? MediaType::cameraAndMicrophone
                   : video        ? MediaType::camera
                                  : MediaType::microphone;
        granted =
            (audio || video) && s->handlers.mediaPermission && s->handlers.mediaPermission(ask);
    }
    if (granted)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto* s = static_cast<Shared*>(data);
    if (!s->handlers.fileChooser) return FALSE;
    // The host may answer after this handler has returned, so the request is kept alive by a
    // reference that the callback gives back. The callback must therefore run exactly once:
    // without it the request leaks, and a second run would use a reference already given up.
    g_object_ref(request);
    bool multiple = webkit_file_chooser_request_get_select_multiple(request);
    s->handlers.fileChooser(multiple, [request](std::optional<std::vector<std::string>> files) {
        // One file at most, whatever the page asked for.
        if (files && !files->empty()) {
            const gchar* chosen[] = {files->front().c_str(), nullptr};
            webkit_file_chooser_request_select_files(request, chosen);
        } else {
            // Both an absent list and an empty one cancel the request, so the page is not left
            // waiting.
            webkit_file_chooser_request_cancel(request);
        }
        g_object_unref(request);
    });
    return TRUE;
}

WebKitWindow::WebKitWindow(std::shared_ptr<Context> context, const WebWindowConfig& config,
                           Handlers handlers)
    : s_(std::make_shared<Shared>()) {
    // The Shared state is filled before any signal is connected, because the handlers read its
    // context and callbacks without checking that they were set up.
    s_->context = std::move(context);
    s_->handlers = std::move(handlers);
    s_->handlerName = config.handlerName.empty() ? "tesk" : config.handlerName;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Scripts are injected only into documents that match this pattern. It has to stay in step
    // with what schemePrefix builds, or our pages would load without the shim and the relay.
    const gchar* allow[] = {"tesk-web://app/*", nullptr};
    auto addScript = [&](const std::string& source, const char* world) {
        WebKitUserScript* script =
            world ? webkit_user_script_new_for_world(
                        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr)
                  : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow,
                                           nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    addScript(relayScript(s_->handlerName), relayWorld);
    addScript(pageShim(s_->handlerName), nullptr);
    // The caller's script is added after the shim and shares its world, so it can already post
    // through window.webkit.
    if (!config.userScript.empty()) addScript(config.userScript, nullptr);
    // The real handler exists only in the relay's world; the page's world has the shim's object
    // under the same name. The detail after "::" in the signal below limits the connection to this
    // handler's messages.
    webkit_user_content_manager_register_script_message_handler_in_world(
        content, s_->handlerName.c_str(), relayWorld);
    std::string signal = "script-message-received::" + s_->handlerName;
    connect(content, signal.c_str(), onScriptMessage, s_.get());

    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "allow-file-access-from-file-urls", FALSE,
                 "allow-universal-access-from-file-urls", FALSE, "enable-media-stream", TRUE,
                 "media-playback-requires-user-gesture", FALSE, "enable-developer-extras", FALSE,
                 "javascript-can-open-windows-automatically", FALSE, nullptr);
    // The page is plain documents and small transitions: drawn without the
    // GPU compositor its web process holds about half the memory (on a
    // software renderer, 207 MB against 112 MB), with no visible change.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The web context and the content manager can be set only while the view is being constructed,
    // so they are passed as properties here. The view takes its own references, and the local ones
    // to the manager and settings are dropped next.
    s_->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s_->context->web,
                                            "user-content-manager", content, "settings", settings,
                                            nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    GdkRGBA clear = {0, 0, 0, 0};
    webkit_web_view_set_background_color(s_->view, &clear);

    connect(s_->view, "decide-policy", onDecidePolicy, s_.get());
    connect(s_->view, "permission-request", onPermission, s_.get());
    connect(s_->view, "run-file-chooser", onFileChooser, s_.get());
    // This connection owns a weak pointer on the heap, which GLib deletes together with the
    // closure. Its data is not the Shared pointer, so the destructor's disconnect does not match
    // it, and the lock decides whether the handler still acts.
    g_signal_connect_data(
        s_->view, "load-changed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
            auto* owner = static_cast<std::weak_ptr<Shared>*>(data);
            auto s = owner->lock();
            if (!s) return;
            // The count rises when a load starts, so finishWhenLoaded, called at the end, records
            // the number of the latest navigation.
            if (event == WEBKIT_LOAD_STARTED) ++s->loads;
            if (event == WEBKIT_LOAD_FINISHED) finishWhenLoaded(s);
        }),
        new std::weak_ptr<Shared>(s_),
        [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Shared>*>(data); },
        GConnectFlags(0));

    s_->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK keeps its own reference to a top-level window. This additional one keeps the pointer
    // valid until the destructor releases it.
    g_object_ref_sink(s_->window);
    gtk_window_set_title(GTK_WINDOW(s_->window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(s_->window), int(config.width > 0 ? config.width : 1100),
                                int(config.height > 0 ? config.height : 780));
    // The minimum is requested for the view, and the window cannot shrink below what its child
    // asks for.
    if (config.minWidth > 0 || config.minHeight > 0)
        gtk_widget_set_size_request(GTK_WIDGET(s_->view), int(config.minWidth),
                                    int(config.minHeight));
    gtk_window_set_position(GTK_WINDOW(s_->window), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(s_->window), GTK_WIDGET(s_->view));
    gtk_widget_show(GTK_WIDGET(s_->view));
    // Closing hides: the page lives on and keeps running scripts.
    g_signal_connect(s_->window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
}

WebKitWindow::~WebKitWindow() {
    // Handlers go first, while the Shared state still exists, because destroying the widgets can
    // emit signals that carry the raw pointer. The content manager is reached through the view, so
    // that too must happen before the window is destroyed.
    g_signal_handlers_disconnect_by_data(s_->view, s_.get());
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(s_->view),
                                         s_.get());
    gtk_widget_destroy(s_->window);
    g_object_unref(s_->window);
}

void WebKitWindow::loadFile(const fs::path& file, const fs::path& readAccess) {
    std::error_code error;
    auto root = fs::canonical(readAccess, error);
    if (error) return;
    auto target = fs::weakly_canonical(file, error);
    if (error) return;
    // Both paths have their links resolved before they are compared. With root /srv/ui,
    // /srv/ui/a/index.html gives "a/index.html", while /srv/other/x gives "../other/x" and the
    // call returns without loading.
    auto relative = target.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return;
    // The page's addresses are told under the folder as the caller named it
    // (a folder reached through a link keeps its name): the caller knows its
    // own files by that name. Each request is still checked against the
    // folder's real place.
    auto named = fs::absolute(readAccess, error).lexically_normal();
    if (error) return;
    // A folder given as "/srv/ui/" keeps its final slash when normalised and then has no file
    // name; its parent path is "/srv/ui".
    if (!named.has_filename()) named = named.parent_path();
    // The root must be in place before the load starts, since serve resolves the page and what it
    // refers to against it.
    s_->context->root = named;
    webkit_web_view_load_uri(s_->view, WebKitWebHost::schemeURL(relative.string()).c_str());
}

void WebKitWindow::evaluate(const std::string& script) {
    // No completion callback is passed, so the script's result and any error are dropped;
    // callAsync is the way to get an answer.
    webkit_web_view_evaluate_javascript(s_->view, script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// Carries the caller's callback through the C interface. The weak owner keeps `done` from being
// called after the window has been destroyed.
struct AsyncCall {
    std::weak_ptr<Shared> owner;
    std::function<void(std::optional<nlohmann::json>)> done;
};

void WebKitWindow::callAsync(const std::string& body,
                             std::function<void(std::optional<nlohmann::json>)> done) {
    // The text runs as the body of an async function, so it may use await and must return its
    // value explicitly.
    webkit_web_view_call_async_javascript_function(
        s_->view, body.c_str(), gssize(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<AsyncCall> call(static_cast<AsyncCall*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            // Stays absent when the script throws or cannot run, whereas a script that returns
            // undefined yields JSON null.
            std::optional<nlohmann::json> answer;
            if (value) {
                answer = toJson(value);
                g_object_unref(value);
            }
            g_clear_error(&error);
            if (call->owner.lock() && call->done) call->done(std::move(answer));
        },
        new AsyncCall{s_, std::move(done)});
}

void WebKitWindow::runOpenPanel(const OpenPanel& panel,
                                std::function<void(std::optional<std::vector<std::string>>)> done) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(panel.message.c_str(), GTK_WINDOW(s_->window),
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), panel.multiple);
    if (panel.imagesOnly) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_add_pixbuf_formats(filter);
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    // The callback lives on the heap until the dialog answers, and the response handler takes it
    // over and deletes it.
    auto* pending =
        new std::function<void(std::optional<std::vector<std::string>>)>(std::move(done));
    g_signal_connect(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
            std::unique_ptr<std::function<void(std::optional<std::vector<std::string>>)>> reply(
                static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(data));
            // Absent means that the user did not accept, which the caller can tell from an
            // accepted list.
            std::optional<std::vector<std::string>> files;
            if (response == GTK_RESPONSE_ACCEPT) {
                files.emplace();
                // The list and its strings belong to the caller, so the names are copied and then
                // both are freed.
                GSList* list = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                for (GSList* i = list; i; i = i->next)
                    files->push_back(static_cast<const char*>(i->data));
                g_slist_free_full(list, g_free);
            }
            // The dialog is released before the reply runs; by then the names have been copied and
            // nothing more is read from it.
            g_object_unref(dialog);
            (*reply)(std::move(files));
        }),
        pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

WebKitWebHost::WebKitWebHost(std::map<std::string, fs::path> extraFiles)
    : context_(std::make_shared<Context>()) {
    context_->extraFiles = std::move(extraFiles);
    context_->web = webkit_web_context_new();
    // The scheme's callback data is a weak pointer, so the registration does not keep the Context
    // alive; WebKit deletes it through the function given last.
    webkit_web_context_register_uri_scheme(
        context_->web, scheme, serve, new std::weak_ptr<Context>(context_),
        [](gpointer data) { delete static_cast<std::weak_ptr<Context>*>(data); });
    auto* security = webkit_web_context_get_security_manager(context_->web);
    // Our pages are a secure context (the microphone needs one), and only
    // they may load their own scheme.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
}

WebKitWebHost::~WebKitWebHost() {
    // Windows may still hold the Context after the host has gone, so the host's reference to the
    // web context is dropped here and not by the Context.
    g_object_unref(context_->web);
}

std::unique_ptr<WebWindow> WebKitWebHost::create(const WebWindowConfig& config,
                                                 WebWindow::Handlers handlers) {
    // The new window is hidden and empty: the caller still has to call loadFile and show.
    return std::make_unique<WebKitWindow>(context_, config, std::move(handlers));
}

} // namespace tesk::platform::linuxdesktop
