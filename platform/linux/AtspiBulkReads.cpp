#include "platform/linux/AtspiBulkReads.h"

#include "platform/linux/AtspiStyle.h"
#include "platform/linux/TextOffsets.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tesk::platform::linuxdesktop {

namespace {

using atspi::Answering;

// The longest text taken from one element, in characters (as the plain
// reader takes it).
constexpr int maxTextCharacters = 40000;
// The most windows of one application looked at for the focused one.
constexpr int maxWindows = 64;
// An object cache that takes longer than this to read costs more than it
// saves: GTK applications of a few hundred objects give theirs in under
// 10 ms, a browser can take 60 to 90 ms for the same number.
constexpr auto slowCacheRead = std::chrono::milliseconds(40);

constexpr const char* rootPath = "/org/a11y/atspi/accessible/root";
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* componentInterface = "org.a11y.atspi.Component";
constexpr const char* textInterface = "org.a11y.atspi.Text";

} // namespace

struct AtspiBulkReads::Connection {
    GDBusConnection* bus = nullptr;
    // Replies of one exchange are collected here, on the calling thread.
    GMainContext* context = nullptr;
    // Applications (by bus name) whose object cache took longer to read
    // than it saves: browsers build it from every object of every page, and
    // answer calls sent together no faster than one at a time. Two slow
    // reads in a row (not one moment of load) and they are read one call at
    // a time.
    std::map<std::string, int> slowCaches;

    ~Connection() {
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        if (context) g_main_context_unref(context);
    }
};

namespace {

using Connection = AtspiBulkReads::Connection;

// One exchange with the accessibility bus: calls are sent all at once and
// their replies collected after, so an application answers them one after
// another without a round trip each. Each call keeps the messaging
// time-out; a call that runs into it marks the application as not
// answering.
class Exchange {
public:
    Exchange(Connection& connection, Answering& answering)
        : connection_(connection), answering_(answering) {}
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    ~Exchange() {
        for (Call& c : calls_)
            if (c.parameters) g_variant_unref(c.parameters);
        for (GVariant* r : replies_)
            if (r) g_variant_unref(r);
    }

    // Queues a call and gives the index of its reply.
    std::size_t call(const std::string& bus, const std::string& path, const char* interface,
                     const char* method, GVariant* parameters, const char* replyType) {
        calls_.push_back({bus, path, interface, method,
                          parameters ? g_variant_ref_sink(parameters) : nullptr, replyType});
        replies_.push_back(nullptr);
        return calls_.size() - 1;
    }
    // A property of the object.
    std::size_t property(const std::string& bus, const std::string& path, const char* interface,
                         const char* name) {
        return call(bus, path, "org.freedesktop.DBus.Properties", "Get",
                    g_variant_new("(ss)", interface, name), "(v)");
    }

    bool empty() const { return calls_.empty(); }

    // Sends every queued call and waits for all replies (or their time-outs).
    void run() {
        if (calls_.empty()) return;
        if (answering_.yes && connection_.bus) {
            g_main_context_push_thread_default(connection_.context);
            for (std::size_t i = 0; i < calls_.size(); ++i) {
                Call& c = calls_[i];
                g_dbus_connection_call(connection_.bus, c.bus.c_str(), c.path.c_str(), c.interface,
                                       c.method, c.parameters, G_VARIANT_TYPE(c.replyType),
                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, atspi::timeoutMs(), nullptr,
                                       &Exchange::done, new Pending{this, i});
                ++pending_;
            }
            while (pending_ > 0)
                g_main_context_iteration(connection_.context, TRUE);
            g_main_context_pop_thread_default(connection_.context);
            if (timedOut_) answering_.yes = false;
        }
        for (Call& c : calls_)
            if (c.parameters) g_variant_unref(c.parameters);
        calls_.clear();
    }

    // The reply of a call (owned by the exchange); null when it failed.
    GVariant* reply(std::size_t i) const { return i < replies_.size() ? replies_[i] : nullptr; }

    // The value inside a property's reply; null when it failed or is not
    // of this type.
    GVariant* value(std::size_t i, const GVariantType* type) {
        GVariant* r = reply(i);
        if (!r) return nullptr;
        GVariant* inner = nullptr;
        g_variant_get(r, "(v)", &inner);
        if (!inner) return nullptr;
        replies_.push_back(inner); // freed with the replies
        return g_variant_is_of_type(inner, type) ? inner : nullptr;
    }

private:
    struct Call {
        std::string bus, path;
        const char* interface;
        const char* method;
        GVariant* parameters;
        const char* replyType;
    };
    struct Pending {
        Exchange* exchange;
        std::size_t index;
    };

    static void done(GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        Exchange& e = *pending->exchange;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (error) {
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) e.timedOut_ = true;
            g_error_free(error);
        }
        e.replies_[pending->index] = reply;
        --e.pending_;
        delete pending;
    }

    Connection& connection_;
    Answering& answering_;
    std::vector<Call> calls_;
    std::vector<GVariant*> replies_;
    int pending_ = 0;
    bool timedOut_ = false;
};

// A frame ("((iiii))") or a text range's rectangle ("(iiii)").
std::optional<Rect> rectFrom(GVariant* reply, bool range) {
    if (!reply) return std::nullopt;
    gint32 x = 0, y = 0, w = 0, h = 0;
    g_variant_get(reply, range ? "(iiii)" : "((iiii))", &x, &y, &w, &h);
    return range ? atspi::boundsFrom(x, y, w, h) : atspi::frameFrom(x, y, w, h);
}

// An attribute run of a text: the attributes of characters [start, end).
struct Run {
    int start = 0, end = 0;
    AtspiStyle::Attributes attributes;
};

// One object as far as it has been read.
struct Node {
    std::string bus, path;
    // Role, states, interfaces and name.
    bool basics = false;
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::uint64_t states = 0;
    bool hasText = false, hasComponent = false;
    std::string name;
    int childCount = -1;   // as the cache counts them; -1 when not told
    int parent = -1;       // the parent node, when known
    bool expanded = false; // its children are in the prefetch's reach
    // Children: node indices in their accessibility order.
    bool childrenKnown = false;
    std::vector<int> children;
    // The frame.
    bool frameRead = false;
    std::optional<Rect> frame;
    // The text (the character count comes first).
    bool textRead = false;
    std::optional<int> characters;
    std::optional<TextOffsets> text;
    // Text range rectangles by character range, and the attribute runs read.
    std::map<std::pair<int, int>, std::optional<Rect>> bounds;
    std::vector<Run> runs;
    std::vector<int> runsMissing; // character offsets whose run could not be read

    bool has(AtspiStateType state) const {
        return state < 64 && (states & (std::uint64_t(1) << unsigned(state))) != 0;
    }
};

std::uint64_t statesFrom(GVariant* words) {
    std::uint64_t out = 0;
    GVariantIter it;
    g_variant_iter_init(&it, words);
    guint32 word = 0;
    unsigned shift = 0;
    while (shift < 64 && g_variant_iter_next(&it, "u", &word)) {
        out |= std::uint64_t(word) << shift;
        shift += 32;
    }
    return out;
}

void interfacesFrom(GVariant* names, Node& node) {
    GVariantIter it;
    g_variant_iter_init(&it, names);
    const gchar* name = nullptr;
    while (g_variant_iter_next(&it, "&s", &name)) {
        if (std::strcmp(name, textInterface) == 0) node.hasText = true;
        if (std::strcmp(name, componentInterface) == 0) node.hasComponent = true;
    }
}

// The objects of one application read so far, for one scan.
class Snapshot {
public:
    Snapshot(std::shared_ptr<Connection> connection, std::string bus,
             std::shared_ptr<Answering> answering)
        : connection_(std::move(connection)), bus_(std::move(bus)),
          answering_(std::move(answering)) {}

    bool answering() const { return answering_->yes; }
    bool slowCache() const {
        auto it = connection_->slowCaches.find(bus_);
        return it != connection_->slowCaches.end() && it->second >= 2;
    }
    Node& at(int i) { return nodes_[std::size_t(i)]; }

    int node(const std::string& bus, const std::string& path) {
        auto key = bus + '\n' + path;
        auto it = byKey_.find(key);
        if (it != byKey_.end()) return it->second;
        nodes_.push_back(Node{});
        nodes_.back().bus = bus;
        nodes_.back().path = path;
        int i = int(nodes_.size()) - 1;
        byKey_.emplace(std::move(key), i);
        return i;
    }

    // Reads the application's object cache; false when it keeps none (or
    // does not answer).
    bool readCache() {
        Exchange e(*connection_, *answering_);
        std::size_t call = e.call(bus_, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems",
                                  nullptr, "(a((so)(so)(so)iiassusau))");
        auto started = std::chrono::steady_clock::now();
        e.run();
        GVariant* reply = e.reply(call);
        if (!reply) return false;
        if (std::chrono::steady_clock::now() - started > slowCacheRead) {
            // Bus names are not reused while the bus runs; the list stays short.
            if (connection_->slowCaches.size() >= 256) connection_->slowCaches.clear();
            ++connection_->slowCaches[bus_];
        } else {
            connection_->slowCaches.erase(bus_);
        }
        GVariant* items = g_variant_get_child_value(reply, 0);
        // Children by parent: (index in parent, node).
        std::unordered_map<int, std::vector<std::pair<int, int>>> byParent;
        std::unordered_map<int, int> childCounts;
        GVariantIter it;
        g_variant_iter_init(&it, items);
        const gchar *bus = nullptr, *path = nullptr, *appBus = nullptr, *appPath = nullptr,
                    *parentBus = nullptr, *parentPath = nullptr, *name = nullptr,
                    *description = nullptr;
        gint32 index = 0, childCount = 0;
        guint32 role = 0;
        GVariant *interfaces = nullptr, *states = nullptr;
        while (g_variant_iter_next(&it, "((&s&o)(&s&o)(&s&o)ii@as&su&s@au)", &bus, &path, &appBus,
                                   &appPath, &parentBus, &parentPath, &index, &childCount,
                                   &interfaces, &name, &role, &description, &states)) {
            int n = node(bus, path);
            Node& o = at(n);
            o.basics = true;
            o.role = AtspiRole(role);
            o.states = statesFrom(states);
            interfacesFrom(interfaces, o);
            o.name = name;
            g_variant_unref(interfaces);
            g_variant_unref(states);
            childCounts[n] = childCount;
            o.childCount = childCount;
            if (parentPath && *parentPath && std::strcmp(parentPath, "/org/a11y/atspi/null") != 0) {
                int p = node(parentBus, parentPath);
                at(n).parent = p;
                byParent[p].push_back({index, n});
            }
        }
        g_variant_unref(items);
        // A child list is known only when it is whole: as many children as
        // the object counts, at the indices 0 to count - 1. Objects that
        // manage their own children (tables) are left out of the cache and
        // count -1; those lists are read when asked.
        const int root = node(bus_, rootPath);
        for (auto& [parent, kids] : byParent) {
            std::sort(kids.begin(), kids.end());
            if (parent == root) {
                for (const auto& kid : kids)
                    windows_.push_back(kid.second);
                continue;
            }
            auto count = childCounts.find(parent);
            if (count == childCounts.end() || count->second != int(kids.size())) continue;
            bool whole = true;
            for (std::size_t i = 0; i < kids.size(); ++i)
                whole = whole && kids[i].first == int(i);
            if (!whole) continue;
            Node& p = at(parent);
            p.childrenKnown = true;
            for (const auto& kid : kids)
                p.children.push_back(kid.second);
        }
        for (const auto& [n, count] : childCounts)
            if (count == 0) {
                at(n).childrenKnown = true;
                at(n).children.clear();
            }
        return true;
    }

    // The application's windows in their order, as the cache lists them
    // (the application's own root is not among its items).
    const std::vector<int>& windows() const { return windows_; }

    struct BasicCalls {
        std::size_t role, states, interfaces, name;
    };
    // Queues the reads of a node's role, states, interfaces and name.
    static BasicCalls askBasics(Exchange& e, const Node& o) {
        return {e.call(o.bus, o.path, accessibleInterface, "GetRole", nullptr, "(u)"),
                e.call(o.bus, o.path, accessibleInterface, "GetState", nullptr, "(au)"),
                e.call(o.bus, o.path, accessibleInterface, "GetInterfaces", nullptr, "(as)"),
                e.property(o.bus, o.path, accessibleInterface, "Name")};
    }
    static void takeBasics(Exchange& e, const BasicCalls& c, Node& o) {
        GVariant* role = e.reply(c.role);
        GVariant* states = e.reply(c.states);
        GVariant* interfaces = e.reply(c.interfaces);
        GVariant* name = e.value(c.name, G_VARIANT_TYPE_STRING);
        // Without these the object stays unread, as the plain reader
        // leaves an object whose role it cannot read.
        if (!role || !states || !interfaces) return;
        o.basics = true;
        guint32 r = 0;
        g_variant_get(role, "(u)", &r);
        o.role = AtspiRole(r);
        GVariant* words = g_variant_get_child_value(states, 0);
        o.states = statesFrom(words);
        g_variant_unref(words);
        GVariant* names = g_variant_get_child_value(interfaces, 0);
        interfacesFrom(names, o);
        g_variant_unref(names);
        if (name) o.name = g_variant_get_string(name, nullptr);
    }

    // Reads role, states, interfaces and name of these nodes where missing.
    void readBasics(const std::vector<int>& which) {
        Exchange e(*connection_, *answering_);
        std::vector<std::pair<int, BasicCalls>> asked;
        for (int n : which)
            if (!at(n).basics) asked.push_back({n, askBasics(e, at(n))});
        e.run();
        for (const auto& [n, calls] : asked)
            takeBasics(e, calls, at(n));
    }

    // Takes a GetChildren reply as the node's children; false when it failed.
    bool takeChildren(int n, GVariant* reply) {
        if (!reply) return false;
        std::vector<int> kids;
        GVariant* list = g_variant_get_child_value(reply, 0);
        GVariantIter it;
        g_variant_iter_init(&it, list);
        const gchar *bus = nullptr, *path = nullptr;
        while (g_variant_iter_next(&it, "(&s&o)", &bus, &path))
            kids.push_back(node(bus, path));
        g_variant_unref(list);
        for (int kid : kids)
            at(kid).parent = n;
        Node& p = at(n); // the list of nodes may have grown
        p.children = std::move(kids);
        p.childrenKnown = true;
        return true;
    }

    bool readChildren(int n) {
        if (at(n).childrenKnown) return true;
        Exchange e(*connection_, *answering_);
        const Node& o = at(n);
        std::size_t call =
            e.call(o.bus, o.path, accessibleInterface, "GetChildren", nullptr, "(a(so))");
        e.run();
        if (!takeChildren(n, e.reply(call))) return false;
        readBasics(at(n).children);
        return true;
    }

    // Whether a walk from `from` is expected to go below this node.
    bool descends(int n, int from) {
        const Node& o = at(n);
        if (!o.basics || !o.childrenKnown || o.role == ATSPI_ROLE_PASSWORD_TEXT) return false;
        return n == from || o.has(ATSPI_STATE_SHOWING);
    }

    // Adds to the list the nodes below it that the walk is expected to
    // reach through child lists already known, so that one exchange reads
    // them all.
    void addKnownDescendants(std::vector<int>& list, int from) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            int n = list[i];
            if (at(n).expanded || !descends(n, from)) continue;
            at(n).expanded = true;
            const std::vector<int>& kids = at(n).children;
            list.insert(list.end(), kids.begin(), kids.end());
        }
    }

    // Reads what a walk from `from` is expected to ask, in one exchange for
    // each level of child lists still to be read: the frames of its subtree,
    // the child lists that the cache does not hold whole, the role and
    // states of objects it does not list, and the texts of objects with a
    // text interface and a role that gives text (their length in one
    // exchange, the text in the next). Objects that are not showing (their
    // frames are off screen) and password fields are not descended.
    void prefetch(int from) {
        std::vector<int> level{from};
        addKnownDescendants(level, from);
        std::vector<std::pair<int, std::size_t>> counted; // character counts of the last level
        Exchange* last = nullptr;
        std::unique_ptr<Exchange> previous;
        std::vector<int> lateTexts;
        while ((!level.empty() || !counted.empty() || !lateTexts.empty()) && answering()) {
            auto e = std::make_unique<Exchange>(*connection_, *answering_);
            std::vector<std::pair<int, BasicCalls>> basics;
            std::vector<std::pair<int, std::size_t>> frames, children, counts, texts;
            for (int n : level) {
                const Node& o = at(n);
                if (!o.basics) basics.push_back({n, askBasics(*e, o)});
                if (!o.frameRead && (!o.basics || o.hasComponent))
                    frames.push_back(
                        {n, e->call(o.bus, o.path, componentInterface, "GetExtents",
                                    g_variant_new("(u)", guint32(ATSPI_COORD_TYPE_SCREEN)),
                                    "((iiii))")});
                if (!o.childrenKnown && o.childCount != 0)
                    children.push_back({n, e->call(o.bus, o.path, accessibleInterface,
                                                   "GetChildren", nullptr, "(a(so))")});
                if (o.basics && o.hasText && !o.textRead && givesText(n))
                    counts.push_back(
                        {n, e->property(o.bus, o.path, textInterface, "CharacterCount")});
            }
            // Objects whose role came with the last level's reads.
            for (int n : lateTexts) {
                const Node& o = at(n);
                counts.push_back({n, e->property(o.bus, o.path, textInterface, "CharacterCount")});
            }
            lateTexts.clear();
            for (const auto& [n, call] : counted) {
                GVariant* count = last->value(call, G_VARIANT_TYPE_INT32);
                Node& o = at(n);
                o.textRead = true;
                if (!count || g_variant_get_int32(count) < 0) continue;
                int characters = g_variant_get_int32(count);
                if (characters == 0) {
                    o.text.emplace("");
                    continue;
                }
                texts.push_back(
                    {n, e->call(o.bus, o.path, textInterface, "GetText",
                                g_variant_new("(ii)", 0, std::min(characters, maxTextCharacters)),
                                "(s)")});
            }
            e->run();
            for (const auto& [n, calls] : basics) {
                Node& o = at(n);
                takeBasics(*e, calls, o);
                if (o.basics && o.hasText && !o.textRead && givesText(n)) lateTexts.push_back(n);
            }
            for (const auto& [n, call] : frames) {
                at(n).frameRead = true;
                at(n).frame = rectFrom(e->reply(call), false);
            }
            for (const auto& [n, call] : children)
                takeChildren(n, e->reply(call));
            for (const auto& [n, call] : texts) {
                GVariant* reply = e->reply(call);
                if (!reply) continue;
                const gchar* s = nullptr;
                g_variant_get(reply, "(&s)", &s);
                at(n).text.emplace(s ? s : "");
            }
            std::vector<int> next;
            for (int n : level) {
                if (at(n).expanded || !descends(n, from)) continue;
                at(n).expanded = true;
                next.insert(next.end(), at(n).children.begin(), at(n).children.end());
            }
            addKnownDescendants(next, from);
            level = std::move(next);
            counted = std::move(counts);
            previous = std::move(e);
            last = previous.get();
        }
    }

    const std::optional<Rect>& frame(int n) {
        Node& o = at(n);
        if (!o.frameRead && o.basics && o.hasComponent) {
            Exchange e(*connection_, *answering_);
            std::size_t call =
                e.call(o.bus, o.path, componentInterface, "GetExtents",
                       g_variant_new("(u)", guint32(ATSPI_COORD_TYPE_SCREEN)), "((iiii))");
            e.run();
            Node& p = at(n);
            p.frame = rectFrom(e.reply(call), false);
            p.frameRead = answering();
        }
        return at(n).frame;
    }

    const TextOffsets* text(int n) {
        Node& o = at(n);
        if (!o.textRead && o.basics && o.hasText) {
            Exchange e(*connection_, *answering_);
            std::size_t call = e.property(o.bus, o.path, textInterface, "CharacterCount");
            e.run();
            GVariant* count = e.value(call, G_VARIANT_TYPE_INT32);
            Node& p = at(n);
            p.textRead = answering();
            if (count && g_variant_get_int32(count) == 0) {
                p.text.emplace("");
            } else if (count && g_variant_get_int32(count) > 0) {
                Exchange again(*connection_, *answering_);
                std::size_t get = again.call(
                    p.bus, p.path, textInterface, "GetText",
                    g_variant_new("(ii)", 0,
                                  std::min(g_variant_get_int32(count), maxTextCharacters)),
                    "(s)");
                again.run();
                if (GVariant* reply = again.reply(get)) {
                    const gchar* s = nullptr;
                    g_variant_get(reply, "(&s)", &s);
                    at(n).text.emplace(s ? s : "");
                }
            }
        }
        const Node& q = at(n);
        return q.text ? &*q.text : nullptr;
    }

    // Reads the rectangles of these character ranges and the attribute
    // runs at their starts, where not read yet, in one exchange.
    void readRanges(int n, const std::vector<std::pair<int, int>>& ranges,
                    const std::vector<int>& offsets) {
        Node& o = at(n);
        Exchange e(*connection_, *answering_);
        std::vector<std::pair<std::pair<int, int>, std::size_t>> rects;
        std::vector<std::pair<int, std::size_t>> runs;
        for (const auto& r : ranges)
            if (!o.bounds.count(r) && std::none_of(rects.begin(), rects.end(),
                                                   [&](const auto& a) { return a.first == r; }))
                rects.push_back({r, e.call(o.bus, o.path, textInterface, "GetRangeExtents",
                                           g_variant_new("(iiu)", r.first, r.second,
                                                         guint32(ATSPI_COORD_TYPE_SCREEN)),
                                           "(iiii)")});
        for (int offset : offsets)
            if (!runAt(o, offset) && std::none_of(runs.begin(), runs.end(),
                                                  [&](const auto& a) { return a.first == offset; }))
                runs.push_back({offset, e.call(o.bus, o.path, textInterface, "GetAttributeRun",
                                               g_variant_new("(ib)", offset, TRUE), "(a{ss}ii)")});
        if (e.empty()) return;
        e.run();
        if (!answering()) return;
        Node& p = at(n);
        for (const auto& [range, call] : rects)
            p.bounds[range] = rectFrom(e.reply(call), true);
        for (const auto& [offset, call] : runs) {
            GVariant* reply = e.reply(call);
            if (!reply) {
                p.runsMissing.push_back(offset);
                continue;
            }
            Run run;
            GVariant* table = nullptr;
            g_variant_get(reply, "(@a{ss}ii)", &table, &run.start, &run.end);
            GVariantIter it;
            g_variant_iter_init(&it, table);
            const gchar *key = nullptr, *value = nullptr;
            // A name may come twice (the run's own value, then the
            // default): the later one counts, as libatspi reads it.
            while (g_variant_iter_next(&it, "{&s&s}", &key, &value))
                run.attributes.insert_or_assign(key, value);
            g_variant_unref(table);
            // A run that does not hold its own offset cannot answer for
            // others: keep it for this offset alone.
            if (!(run.start <= offset && offset < run.end)) {
                run.start = offset;
                run.end = offset + 1;
            }
            p.runs.push_back(std::move(run));
        }
    }

    std::optional<Rect> bounds(int n, int start, int end) {
        readRanges(n, {{start, end}}, {});
        const Node& o = at(n);
        auto it = o.bounds.find({start, end});
        if (it == o.bounds.end()) return std::nullopt;
        return it->second;
    }

    // The attribute run at a character offset; null when unreadable.
    const Run* run(int n, int offset) {
        readRanges(n, {}, {offset});
        return runAt(at(n), offset);
    }

    // Whether the role gives text to a walk (the roles whose value the
    // scanner reads).
    bool givesText(int n) {
        std::string role = roleOf(n);
        return role == Role::staticText || role == Role::textArea || role == Role::heading ||
               role == Role::link || role == Role::cell || role == Role::button ||
               role == Role::menuItem;
    }

    std::string roleOf(int n) {
        const Node& o = at(n);
        return atspi::roleName(
            o.role, [&] { return o.hasText; }, [&] { return o.has(ATSPI_STATE_EDITABLE); },
            [&] {
                if (o.parent < 0) return false;
                if (!at(o.parent).basics) readBasics({o.parent});
                return at(o.parent).basics && at(o.parent).hasText;
            });
    }

private:
    static const Run* runAt(const Node& o, int offset) {
        for (const Run& r : o.runs)
            if (r.start <= offset && offset < r.end) return &r;
        return nullptr;
    }

    std::shared_ptr<Connection> connection_;
    std::string bus_;
    std::shared_ptr<Answering> answering_;
    std::vector<Node> nodes_;
    std::unordered_map<std::string, int> byKey_;
    std::vector<int> windows_;
};

// An element read from a snapshot.
class BulkElement final : public Element {
public:
    BulkElement(std::shared_ptr<Snapshot> snapshot, int node, ElementRef plainApplication = nullptr)
        : snapshot_(std::move(snapshot)), node_(node), plain_(std::move(plainApplication)) {}

    // The child window in the active state; else the only one showing.
    ElementRef focusedWindow() override {
        if (!plain_) return nullptr;
        if (!snapshot_->answering()) return nullptr;
        if (snapshot_->slowCache() || !snapshot_->readCache()) {
            // No object cache, one too slow to read, or no answer: read this
            // application the plain way.
            return snapshot_->answering() ? plain_->focusedWindow() : nullptr;
        }
        std::vector<int> windows = snapshot_->windows();
        int active = -1, showing = -1, showingCount = 0;
        for (std::size_t i = 0; i < windows.size() && i < std::size_t(maxWindows); ++i) {
            const Node& w = snapshot_->at(windows[i]);
            if (w.has(ATSPI_STATE_ACTIVE)) {
                active = windows[i];
                break;
            }
            if (w.has(ATSPI_STATE_SHOWING)) {
                showing = windows[i];
                ++showingCount;
            }
        }
        int window = active >= 0 ? active : showingCount == 1 ? showing : -1;
        // None in the cache (a window opened since it was last brought up
        // to date, or none in front): ask the application itself.
        if (window < 0) return plain_->focusedWindow();
        snapshot_->prefetch(window);
        return std::make_shared<BulkElement>(snapshot_, window);
    }

    void setMessagingTimeout(double seconds) override {
        if (plain_) plain_->setMessagingTimeout(seconds);
    }

    std::optional<std::string> role() override {
        const Node* o = basics();
        if (!o) return std::nullopt;
        return snapshot_->roleOf(node_);
    }

    std::optional<std::vector<ElementRef>> children() override {
        if (!basics() || !snapshot_->readChildren(node_)) return std::nullopt;
        std::vector<ElementRef> out;
        for (int kid : snapshot_->at(node_).children)
            out.push_back(std::make_shared<BulkElement>(snapshot_, kid));
        return out;
    }

    std::optional<std::vector<ElementRef>> visibleChildren() override { return std::nullopt; }

    std::optional<std::u16string> value() override {
        const TextOffsets* t = text();
        if (!t) return std::nullopt;
        return t->text();
    }

    std::optional<std::u16string> title() override {
        const Node* o = basics();
        if (!o) return std::nullopt;
        return TextOffsets(o->name).text();
    }

    std::optional<bool> editable() override {
        const Node* o = basics();
        if (!o) return std::nullopt;
        return o->has(ATSPI_STATE_EDITABLE);
    }

    std::optional<Rect> frame() override {
        if (!basics()) return std::nullopt;
        auto f = snapshot_->frame(node_);
        if (!snapshot_->answering()) return std::nullopt;
        return f;
    }

    std::optional<Rect> boundsForRange(int location, int length) override {
        const TextOffsets* t = text();
        if (!t || location < 0 || length <= 0) return std::nullopt;
        int start = t->characterAt(location);
        int end = t->characterEndAt(location + length);
        if (end <= start) return std::nullopt;
        auto r = snapshot_->bounds(node_, start, end);
        if (!snapshot_->answering()) return std::nullopt;
        return r;
    }

    std::optional<AttributedText> attributedStringForRange(int location, int length) override {
        const TextOffsets* t = text();
        if (!t || location < 0 || length < 0) return std::nullopt;
        const std::u16string& whole = t->text();
        if (std::size_t(location) > whole.size()) return std::nullopt;
        AttributedText out;
        out.string = whole.substr(std::size_t(location), std::size_t(length));
        if (out.string.empty()) return out;
        const Run* run = snapshot_->run(node_, t->characterAt(location));
        if (!run || !snapshot_->answering()) return out;
        out.font = AtspiStyle::font(run->attributes);
        out.foreground = AtspiStyle::foreground(run->attributes);
        return out;
    }

    void willReadRanges(const std::vector<TextSpan>& spans) override {
        const TextOffsets* t = text();
        if (!t) return;
        std::vector<std::pair<int, int>> ranges;
        std::vector<int> offsets;
        for (const TextSpan& s : spans) {
            if (s.location < 0 || s.length <= 0) continue;
            int start = t->characterAt(s.location);
            int end = t->characterEndAt(s.location + s.length);
            if (end > start) ranges.push_back({start, end});
            offsets.push_back(start);
        }
        if (offsets.empty()) return;
        // An attribute run answers for every offset inside it, and a text
        // mostly has one: the run at the first range comes with the
        // rectangles, the runs still missing in a second exchange.
        snapshot_->readRanges(node_, ranges, {offsets.front()});
        snapshot_->readRanges(node_, {}, offsets);
    }

private:
    const Node* basics() {
        if (!snapshot_->answering()) return nullptr;
        Node& o = snapshot_->at(node_);
        if (!o.basics) snapshot_->readBasics({node_});
        const Node& p = snapshot_->at(node_);
        return p.basics && snapshot_->answering() ? &p : nullptr;
    }

    const TextOffsets* text() {
        if (!basics()) return nullptr;
        const TextOffsets* t = snapshot_->text(node_);
        return snapshot_->answering() ? t : nullptr;
    }

    std::shared_ptr<Snapshot> snapshot_;
    int node_;
    ElementRef plain_;
};

} // namespace

AtspiBulkReads::AtspiBulkReads(std::shared_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

AtspiBulkReads::~AtspiBulkReads() = default;

std::unique_ptr<AtspiBulkReads> AtspiBulkReads::connect() {
    // The accessibility bus's address: from the environment, else from the
    // session bus's launcher.
    std::string address;
    if (const char* env = std::getenv("AT_SPI_BUS_ADDRESS")) address = env;
    if (address.empty()) {
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!session) return nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        g_object_unref(session);
        if (!reply) return nullptr;
        const gchar* s = nullptr;
        g_variant_get(reply, "(&s)", &s);
        if (s) address = s;
        g_variant_unref(reply);
    }
    if (address.empty()) return nullptr;
    auto connection = std::make_shared<Connection>();
    connection->bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection->bus) return nullptr;
    g_dbus_connection_set_exit_on_close(connection->bus, FALSE);
    connection->context = g_main_context_new();
    // Toolkits keep their object cache only while some client listens for
    // events. This connection adds no match rule, so the events themselves
    // never reach it.
    GVariant* reply = g_dbus_connection_call_sync(
        connection->bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
        "org.a11y.atspi.Registry", "RegisterEvent",
        g_variant_new("(s@ass)", "object:children-changed", g_variant_new_strv(nullptr, 0), ""),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return std::unique_ptr<AtspiBulkReads>(new AtspiBulkReads(std::move(connection)));
}

ElementRef AtspiBulkReads::application(const std::string& busName,
                                       std::shared_ptr<atspi::Answering> answering,
                                       ElementRef plain) {
    auto snapshot = std::make_shared<Snapshot>(connection_, busName, std::move(answering));
    int root = snapshot->node(busName, rootPath);
    return std::make_shared<BulkElement>(std::move(snapshot), root, std::move(plain));
}

} // namespace tesk::platform::linuxdesktop
