// The web window on WebKitGTK under a private display: the folder served
// through our own scheme and nothing outside it, messages only from the main
// frame of our own pages, scripts with answers and errors, and navigations
// reported to the host with their kind.

#include "platform/linux/desktop/WebKitWebHost.h"
#include "tests/linux/desktop/BusPeer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

using namespace tesk::platform;
using tesk::platform::linuxdesktop::WebKitWebHost;
using tesk::test::spinUntil;
namespace fs = std::filesystem;

namespace {

// Parent folders are made first, so callers can lay out a tree in any order. The temporary stream
// closes at the end of its statement, so the text is in the file by the time this returns.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A temporary tree with three parts: "web" is the folder to be served, "bundle" holds a file that
// can be served only through the map of extra files, and "outside" holds the secret that must not
// come through by any route the tests try.
struct Folder {
    fs::path base;
    Folder() {
        // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a
        // string literal.
        char name[] = "/tmp/tesk-web-XXXXXX";
        base = mkdtemp(name);
        write(base / "outside/secret.txt", "secret");
        write(base / "bundle/glossary.json", R"({"words":1})");
        // The frame tries two ways to reach the host: its own message handler and the parent's
        // TeskHost. Each has its own try, so a failure of the first doesn't keep the second from
        // running.
        write(base / "web/frame.html",
              "<script>try { webkit.messageHandlers.tesk.postMessage({ type: 'frame' }); } catch "
              "(e) {} try { parent.TeskHost.post({ type: 'frame-parent' }); } catch (e) {}"
              "</script>");
        // The page posts one "hello" once its load event has fired and all four reads are over.
        // `read` turns each outcome into a string: the text, "status" with the number, or
        // "blocked" when fetch throws, so a refused read can't stop the post. The raw string is
        // broken in the middle to put in the absolute path of the secret.
        write(base / "web/index.html", R"(<!doctype html><body><script>
addEventListener('load', async () => {
  const read = async (u) => { try { const r = await fetch(u); return r.ok ? await r.text() : 'status ' + r.status; } catch (e) { return 'blocked'; } };
  TeskHost.post({ type: 'hello', glossary: await read('/glossary.json'), secret: await read('/secret-link'),
    up: await read('/%2e%2e/outside/secret.txt'), file: await read('file://)" +
                                           (base / "outside/secret.txt").string() + R"(') });
});
</script><iframe src="frame.html"></iframe><iframe srcdoc="<script>try { webkit.messageHandlers.tesk.postMessage({ type: 'srcdoc' }) } catch (e) {}</script>"></iframe></body>)");
        // By its name this link lies inside the served folder and only its target is outside, so a
        // check of the path's text alone would let it through.
        fs::create_symlink(base / "outside/secret.txt", base / "web/secret-link");
        // The folder is loaded through a link to it, as an installation
        // may place it.
        fs::create_directory_symlink(base / "web", base / "linked");
    }
    ~Folder() { fs::remove_all(base); }
};

TEST(WebKitWebHostPaths, ResolveStaysInsideTheFolder) {
    Folder folder;
    auto root = folder.base / "web";
    // The glossary is not in "web", so the plain folder lookup can't find it and only this map
    // can.
    std::map<std::string, fs::path> extra{{"glossary.json", folder.base / "bundle/glossary.json"}};
    struct Case {
        std::string path;
        std::optional<fs::path> file;
    };
    // Files found under the root are expected in canonical form, with links resolved.
    // "x/%2E%2E/%2E%2E/outside/secret.txt" decodes to "x/../../outside/secret.txt": the first ".."
    // cancels "x" and the second climbs out of "web", so looking for ".." at the start isn't
    // enough. With "%00" decoded, a C file call would stop at "index.html" although the name ends
    // in ".png".
    for (auto& c : std::vector<Case>{
             {"index.html", fs::canonical(root / "index.html")},
             {"/./index.html", fs::canonical(root / "index.html")},
             {"glossary.json", folder.base / "bundle/glossary.json"},
             {"../outside/secret.txt", std::nullopt},
             {"%2e%2e/outside/secret.txt", std::nullopt},
             {"x/%2E%2E/%2E%2E/outside/secret.txt", std::nullopt},
             {"secret-link", std::nullopt}, // a link out of the folder
             {"missing.html", std::nullopt},
             {"", std::nullopt},
             {"index.html%00.png", std::nullopt},
         })
        EXPECT_EQ(WebKitWebHost::resolve(root, c.path, extra), c.file) << c.path;
    // Without a loaded folder nothing is served.
    EXPECT_EQ(WebKitWebHost::resolve({}, "index.html", extra), std::nullopt);
}

class WebWindowTest : public ::testing::Test {
protected:
    // GTK has to be initialised before any window is made, and once for the whole suite is enough.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

    void SetUp() override {
        host = std::make_unique<WebKitWebHost>(std::map<std::string, fs::path>{
            {"glossary.json", folder.base / "bundle/glossary.json"}});
        WebWindowConfig config;
        config.title = "Tesk";
        config.width = 800;
        config.height = 600;
        config.handlerName = "tesk";
        // This script defines the TeskHost that index.html calls to say hello. The handler it
        // posts to must have the same name as handlerName above, or SetUp would wait for a message
        // that can't come.
        config.userScript = "window.TeskHost = { kind: \"mac\", serviceOn: false, post: (m) => "
                            "webkit.messageHandlers.tesk.postMessage(m) };";
        WebWindow::Handlers handlers;
        handlers.didFinish = [this] { ++finished; };
        handlers.message = [this](const PageMessage& m) { messages.push_back(m); };
        // Each navigation is recorded, allowed or not. `rfind(prefix, 0) == 0` means "starts
        // with", so an https address is noted and then refused, which lets a test try one without
        // losing its page.
        handlers.decidePolicy = [this](const Navigation& n) {
            navigations.push_back(n);
            return n.url.rfind("file://", 0) == 0 || n.url.rfind("about:", 0) == 0 ||
                   n.url.rfind("data:", 0) == 0;
        };
        window = host->create(config, handlers);
        window->loadFile(folder.base / "linked/index.html", folder.base / "linked");
        // The end of loading and the hello are separate events, and the hello also waits for the
        // page's fetches, so both are needed here. The half second after it gives messages from
        // the frames time to arrive, so that a test counting messages would see them.
        ASSERT_TRUE(spinUntil([&] { return finished > 0 && !messages.empty(); }, 20));
        spinUntil([] { return false; }, 0.5);
    }

    // Makes the asynchronous call look synchronous by running the main loop until the answer
    // comes. An empty result stands for a script that failed; the check on `done` tells that apart
    // from an answer that never arrived.
    std::optional<nlohmann::json> call(const std::string& body) {
        bool done = false;
        std::optional<nlohmann::json> result;
        window->callAsync(body, [&](std::optional<nlohmann::json> r) {
            result = std::move(r);
            done = true;
        });
        EXPECT_TRUE(spinUntil([&] { return done; }, 10));
        return result;
    }

    // Members are destroyed in reverse order, so the window goes before the host that made it, and
    // the folder is deleted last.
    Folder folder;
    std::unique_ptr<WebKitWebHost> host;
    std::unique_ptr<WebWindow> window;
    int finished = 0;
    std::vector<PageMessage> messages;
    std::vector<Navigation> navigations;
};

TEST_F(WebWindowTest, OnlyTheMainFrameOfOurPagesReachesTheHostAndOnlyTheFolderIsServed) {
    // The hello must be the only message: a post that got through from frame.html, by either of
    // its ways, or from the srcdoc frame would raise the count.
    ASSERT_EQ(messages.size(), 1u) << messages.back().body.dump();
    auto& hello = messages[0];
    EXPECT_TRUE(hello.mainFrame);
    EXPECT_EQ(hello.originProtocol, "file");
    // Addresses are told under the folder as it was named, the link kept.
    EXPECT_EQ(hello.url, "file://" + (folder.base / "linked/index.html").string());
    EXPECT_EQ(hello.body["type"], "hello");
    EXPECT_EQ(hello.body["glossary"], R"({"words":1})");
    // Only the secret's text is ruled out, so it doesn't matter whether a read was refused with a
    // status or blocked.
    EXPECT_NE(hello.body["secret"], "secret");
    EXPECT_NE(hello.body["up"], "secret");
    EXPECT_NE(hello.body["file"], "secret");
    EXPECT_FALSE(window->isVisible());

    // After navigating to a page of another origin, its posts go nowhere.
    window->evaluate("location.href = 'about:blank'");
    // There is no event to wait for when nothing should happen, so the loop simply runs for a
    // fixed time.
    spinUntil([] { return false; }, 1.5);
    ASSERT_FALSE(navigations.empty());
    EXPECT_EQ(navigations.back().url, "about:blank");
    window->evaluate("try { webkit.messageHandlers.tesk.postMessage({ type: 'foreign' }) } catch "
                     "(e) {} try { TeskHost.post({ type: 'foreign' }) } catch (e) {}");
    spinUntil([] { return false; }, 0.5);
    EXPECT_EQ(messages.size(), 1u) << messages.back().body.dump();
}

TEST_F(WebWindowTest, ScriptsAnswerOrFailAndNavigationsAreReportedWithTheirKind) {
    EXPECT_EQ(call("return 6 * 7"), nlohmann::json(42));
    EXPECT_EQ(call("return await new Promise((r) => setTimeout(() => r({ a: [1, 'x'] }), 10))"),
              (nlohmann::json{{"a", {1, "x"}}}));
    // A script that throws gives no value at all, while one that returns undefined gives a value
    // that is JSON null. Callers can therefore tell failure from an empty answer.
    EXPECT_EQ(call("throw new Error('no')"), std::nullopt);
    EXPECT_EQ(call("return undefined"), nlohmann::json());

    window->evaluate("TeskHost.post({ type: 'evaluated' })");
    ASSERT_TRUE(spinUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1].body["type"], "evaluated");

    // Loading the page in SetUp was recorded too; clearing the list makes the indexes below start
    // at this test's own navigations.
    navigations.clear();
    // One navigation at a time: a second one started before the first is
    // decided would replace it.
    window->evaluate("location.href = 'https://example.invalid/script'");
    ASSERT_TRUE(spinUntil([&] { return navigations.size() >= 1; }, 20));
    window->evaluate("const a = document.createElement('a'); a.href = "
                     "'https://example.invalid/link'; document.body.appendChild(a); a.click();");
    ASSERT_TRUE(spinUntil([&] { return navigations.size() >= 2; }, 20));
    EXPECT_EQ(navigations[0].url, "https://example.invalid/script");
    EXPECT_EQ(navigations[0].type, Navigation::Type::other);
    EXPECT_EQ(navigations[0].targetIsMainFrame, true);
    EXPECT_EQ(navigations[1].url, "https://example.invalid/link");
    EXPECT_EQ(navigations[1].type, Navigation::Type::linkActivated);
    // Both were cancelled: the page is still ours.
    EXPECT_EQ(call("return location.protocol"), nlohmann::json("tesk-web:"));

    window->show();
    EXPECT_TRUE(window->isVisible());
}

} // namespace
