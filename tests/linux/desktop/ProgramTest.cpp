// The real program on the private desktop: `tesk` starts as the application,
// owns its name on the session bus, registers its tray item with the panel
// (played by the test) and exports its status menu; the page loads without
// errors; a second `tesk tesk://lesson` hands the link to the first copy and
// ends; a browser's host mode reaches the running copy through the socket;
// words met in the browser on three days in a row bring the page's streak
// notification, and its click opens the page.
// Prints how long the tray item took to appear and how much memory the
// program and its web processes hold.

#include "tests/linux/TestProcess.h"
#include "tests/linux/desktop/BusPeer.h"
#include "tests/linux/desktop/NotificationServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <ctime>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using tesk::test::BusPeer;
using tesk::test::NotificationServer;
using tesk::test::spinUntil;
using tesk::test::TestProcess;
using namespace std::chrono_literals;

namespace {

// The labels of the menu's top-level items.
std::vector<std::string> topLabels(GVariant* root) {
    std::vector<std::string> labels;
    GVariant* children = g_variant_get_child_value(root, 2);
    GVariantIter it;
    g_variant_iter_init(&it, children);
    GVariant* child;
    while (g_variant_iter_next(&it, "v", &child)) {
        GVariant* props = g_variant_get_child_value(child, 1);
        const gchar* label = nullptr;
        if (g_variant_lookup(props, "label", "&s", &label)) labels.push_back(label);
        g_variant_unref(props);
        g_variant_unref(child);
    }
    g_variant_unref(children);
    return labels;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Kilobytes of a /proc field ("VmRSS:" in status, "Pss:" in smaps_rollup).
long kilobytes(pid_t pid, const char* file, const std::string& field) {
    std::istringstream in(fileText("/proc/" + std::to_string(pid) + "/" + file));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

// A native-messaging frame: the length in four bytes, low byte first, then
// the message.
std::string framed(const std::string& message) {
    auto n = static_cast<std::uint32_t>(message.size());
    const char length[4] = {char(n & 0xff), char((n >> 8) & 0xff), char((n >> 16) & 0xff),
                            char((n >> 24) & 0xff)};
    return std::string(length, 4) + message;
}

// The local date `days` days from today, as "yyyy-MM-dd".
std::string localDay(int days) {
    std::time_t t = std::time(nullptr) + std::time_t(days) * 86400;
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// The processes whose parent is `pid`, with their names.
std::vector<std::pair<pid_t, std::string>> children(pid_t pid) {
    std::vector<std::pair<pid_t, std::string>> out;
    for (auto& entry : fs::directory_iterator("/proc")) {
        auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream in(fileText(entry.path() / "status"));
        std::string comm;
        long parent = -1;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("Name:", 0) == 0) comm = line.substr(line.find_first_not_of(" \t", 5));
            if (line.rfind("PPid:", 0) == 0) parent = std::strtol(line.c_str() + 5, nullptr, 10);
        }
        if (parent == pid) out.emplace_back(pid_t(std::stol(name)), comm);
    }
    return out;
}

TEST(Program, StartsWithItsTrayItemAndTakesLinksFromLaterCopies) {
    const char* tesk = std::getenv("TESK_PROGRAM");
    ASSERT_TRUE(tesk);
    const char* state = std::getenv("XDG_STATE_HOME");
    ASSERT_TRUE(state);
    fs::path log = fs::path(state) / "tesk/helper.log";

    BusPeer watcher, panel;
    std::string itemName, itemPath;
    ASSERT_TRUE(tesk::test::serveStatusNotifierWatcher(watcher, itemName, itemPath));
    NotificationServer notifications;
    ASSERT_TRUE(notifications.start());

    // Started without OMP_THREAD_LIMIT, the program runs on with it set to 1
    // (text recognition is several times slower otherwise).
    unsetenv("OMP_THREAD_LIMIT");
    auto started = std::chrono::steady_clock::now();
    auto first = TestProcess::start({tesk});
    ASSERT_TRUE(first);
    ASSERT_TRUE(spinUntil([&] { return !itemName.empty(); }, 20)) << "no tray item";
    double trayAfter =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The running copy owns the application's name.
    GVariant* owner =
        panel.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "GetConnectionUnixProcessID", g_variant_new("(s)", "org.tesk.Tesk"));
    ASSERT_TRUE(owner) << panel.lastError();
    guint32 ownerPid = 0;
    g_variant_get(owner, "(u)", &ownerPid);
    g_variant_unref(owner);
    EXPECT_EQ(pid_t(ownerPid), first->pid());
    std::string environment = fileText("/proc/" + std::to_string(first->pid()) + "/environ");
    EXPECT_NE(environment.find(std::string("OMP_THREAD_LIMIT=1\0", 19)), std::string::npos);
    // Started again, it keeps its name.
    EXPECT_EQ(fileText("/proc/" + std::to_string(first->pid()) + "/comm"), "tesk\n");

    // The status menu, as the panel reads it.
    GVariant* menuPath = panel.call(itemName, itemPath, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
    ASSERT_TRUE(menuPath) << panel.lastError();
    GVariant* pathValue;
    g_variant_get(menuPath, "(v)", &pathValue);
    std::string path = g_variant_get_string(pathValue, nullptr);
    g_variant_unref(pathValue);
    g_variant_unref(menuPath);
    std::vector<std::string> labels;
    ASSERT_TRUE(spinUntil(
        [&] {
            GVariant* r =
                panel.call(itemName, path, "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
            if (!r) return false;
            GVariant* root = g_variant_get_child_value(r, 1);
            labels = topLabels(root);
            g_variant_unref(root);
            g_variant_unref(r);
            return std::find(labels.begin(), labels.end(), "Quit Tesk") != labels.end();
        },
        10));
    for (const char* expected : {"Start a lesson", "Open Tesk", "Pause", "Quit Tesk"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected;

    // The page has loaded and said nothing went wrong.
    ASSERT_TRUE(spinUntil([&] { return fileText(log).find("launch: ") != std::string::npos; }, 10));
    spinUntil([] { return false; }, 2);
    EXPECT_EQ(fileText(log).find(" page: "), std::string::npos) << fileText(log);

    long rss = kilobytes(first->pid(), "status", "VmRSS:");
    long pss = kilobytes(first->pid(), "smaps_rollup", "Pss:");
    std::printf("tray item after %.2f s; tesk: RSS %ld kB, PSS %ld kB\n", trayAfter, rss, pss);
    for (auto& [pid, name] : children(first->pid()))
        std::printf("  %s: RSS %ld kB, PSS %ld kB\n", name.c_str(),
                    kilobytes(pid, "status", "VmRSS:"), kilobytes(pid, "smaps_rollup", "Pss:"));

    // A second copy with a link hands it over and ends; the first starts the
    // lesson.
    auto handOver = std::chrono::steady_clock::now();
    auto second = TestProcess::start({tesk, "tesk://lesson"});
    ASSERT_TRUE(second);
    // It prints nothing: its output closes when it ends.
    while (second->readLine(30s)) {
    }
    int status = second->stop();
    std::printf("second copy ended after %.2f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - handOver).count());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(spinUntil(
        [&] { return fileText(log).find("start a lesson: url") != std::string::npos; }, 5))
        << fileText(log);
    EXPECT_NE(fileText(log).find("handing over to it"), std::string::npos);
    // The first copy still runs and still owns its tray item.
    EXPECT_EQ(kill(first->pid(), 0), 0);

    // A browser starts the program as its native-messaging host and sends one
    // message: the host relays it to the running copy's socket and frames the
    // copy's reply for the browser.
    const char* fakeBrowser = std::getenv("TESK_FAKE_BROWSER");
    ASSERT_TRUE(fakeBrowser);
    fs::path browser = fs::path(state) / "Google Chrome" / "browser";
    fs::create_directories(browser.parent_path());
    fs::copy_file(fakeBrowser, browser, fs::copy_options::overwrite_existing);
    fs::permissions(browser, fs::perms::owner_all);
    const std::string message = R"({"type":"extension","browser":"chrome"})";
    fs::path in = fs::path(state) / "host-in", out = fs::path(state) / "host-out";
    std::ofstream(in, std::ios::binary) << framed(message);
    std::string command = "'" + browser.string() + "' '" + tesk +
                          "' chrome-extension://tesktest/ < '" + in.string() + "' > '" +
                          out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string reply = fileText(out);
    ASSERT_GE(reply.size(), 4u) << fileText(log);
    std::uint32_t length =
        std::uint32_t(std::uint8_t(reply[0])) | std::uint32_t(std::uint8_t(reply[1])) << 8 |
        std::uint32_t(std::uint8_t(reply[2])) << 16 | std::uint32_t(std::uint8_t(reply[3])) << 24;
    EXPECT_EQ(length, reply.size() - 4);
    EXPECT_NE(reply.find(R"("app":"tesk")"), std::string::npos) << reply;
    EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;

    // The browser reports words met on the last three days: the page counts
    // a three-day streak and says so in a notification, whose click opens
    // the page's today view.
    {
        std::ofstream days(in, std::ios::binary);
        for (int day : {-2, -1, 0})
            days << framed(R"({"type":"extension","browser":"chrome","tesked":{"day":")" +
                           localDay(day) + R"(","words":["water"]}})");
    }
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(spinUntil([&] { return !notifications.received.empty(); }, 10)) << fileText(log);
    EXPECT_EQ(notifications.received[0].summary, "Tesk");
    EXPECT_EQ(notifications.received[0].body, "3 days in a row with Chinese on your screen.");
    notifications.click(notifications.peer, NotificationServer::idOf(0));
    EXPECT_TRUE(spinUntil(
        [&] { return fileText(log).find("notification clicked: open today") != std::string::npos; },
        5))
        << fileText(log);
}

} // namespace
