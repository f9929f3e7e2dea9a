// The program on GTK with its single running copy, with real processes on the
// private desktop: the launch order, the requests of later copies reaching
// the delegate, the workspace finding and reaching the running copy through
// the channel, and the window icon.

#include "platform/linux/desktop/GtkProgram.h"
#include "platform/linux/desktop/DbusSingleInstance.h"
#include "platform/linux/desktop/GLibLoop.h"
#include "platform/sim/SimWorkspace.h"
#include "tests/linux/TestProcess.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace tesk::platform;
using tesk::platform::linuxdesktop::DbusSingleInstance;
using tesk::platform::linuxdesktop::GLibLoop;
using tesk::platform::linuxdesktop::GtkProgram;
using tesk::platform::linuxdesktop::InstanceWorkspace;
using tesk::test::TestProcess;
using namespace std::chrono_literals;

namespace {

const char* probe() {
    return std::getenv("TESK_INSTANCE_PROBE");
}

class GtkProgramTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so the tests use probe() without checking
        // it for null.
        ASSERT_TRUE(probe());
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }
};

// Records what the desktop tells the program.
struct Recorder : ApplicationDelegate {
    // Each call becomes one string with its argument, so a single comparison checks order and
    // content together.
    std::vector<std::string> events;
    std::function<void()> onDidFinish;
    void applicationWillFinishLaunching() override { events.push_back("will"); }
    void applicationDidFinishLaunching() override {
        events.push_back("did");
        // The hook runs after "did" is recorded, so a test may terminate the program from it and
        // still find the event.
        if (onDidFinish) onDidFinish();
    }
    bool applicationShouldHandleReopen(bool visible) override {
        events.push_back(visible ? "reopen visible" : "reopen");
        return true;
    }
    void applicationOpenURLs(const std::vector<std::string>& urls) override {
        for (auto& url : urls)
            events.push_back("open " + url);
    }
    void saveToTesk(const std::optional<std::string>& text) override {
        events.push_back("save " + text.value_or("<none>"));
    }
};

TEST_F(GtkProgramTest, LaunchesThenServesTheRequestsOfLaterCopies) {
    GLibLoop loop;
    DbusSingleInstance instance("org.tesk.ProgramTest");
    GtkProgram program(loop, instance, "", GtkProgram::Launch{{"tesk://lesson"}, false});
    auto recorder = std::make_shared<Recorder>();
    program.setDelegate(recorder);

    // Later copies, started once this one runs; each ends after its request.
    std::vector<std::unique_ptr<TestProcess>> copies;
    recorder->onDidFinish = [&] {
        // The three copies start without waiting for each other, so their requests may arrive in
        // any order.
        for (std::vector<std::string> request :
             {std::vector<std::string>{"open", "tesk://signed-in#code=x&state=1"},
              std::vector<std::string>{"activate"},
              std::vector<std::string>{"save", "to be or not"}}) {
            // Puts the program and the channel's name in front, giving for example: probe,
            // org.tesk.ProgramTest, save, "to be or not".
            request.insert(request.begin(), {probe(), "org.tesk.ProgramTest"});
            copies.push_back(TestProcess::start(request));
        }
    };
    // Six is the three launch events (will, did, the command line's link) plus one request from
    // each of the three copies.
    auto done = [&] { return recorder->events.size() >= 6; };
    loop.every(0.02, 0, [&] {
        if (done()) program.terminate();
    });
    // Ends a run in which a request got lost. It needs no flag of its own, because the missing
    // event fails the comparisons below.
    loop.after(10, [&] { program.terminate(); });
    program.run();

    // Must be fatal: the begin() + 3 iterators below are valid only with at least three events.
    ASSERT_GE(recorder->events.size(), 3u);
    // Launch first, then the links of the command line.
    EXPECT_EQ(std::vector(recorder->events.begin(), recorder->events.begin() + 3),
              (std::vector<std::string>{"will", "did", "open tesk://lesson"}));
    // Compared without order because the copies race, but as a multiset, so a request delivered
    // twice is not hidden.
    std::multiset<std::string> later(recorder->events.begin() + 3, recorder->events.end());
    EXPECT_EQ(later, (std::multiset<std::string>{"open tesk://signed-in#code=x&state=1", "reopen",
                                                 "save to be or not"}));
}

TEST_F(GtkProgramTest, StartedToSaveTheSelectionItSavesItAfterLaunching) {
    auto owner = TestProcess::start({std::getenv("TESK_SELECTION_OWNER"), "a word to learn"});
    ASSERT_TRUE(owner);
    // The program starts only once the owner reports ready; a selection read earlier could find
    // nothing.
    ASSERT_EQ(owner->readLine(10s), "ready");
    GLibLoop loop;
    DbusSingleInstance instance("org.tesk.ProgramTest");
    GtkProgram program(loop, instance, "", GtkProgram::Launch{{}, true});
    auto recorder = std::make_shared<Recorder>();
    program.setDelegate(recorder);
    loop.every(0.02, 0, [&] {
        // The selection's text arrives while the loop runs, so the test polls for the third event
        // instead of expecting it right after launch.
        if (recorder->events.size() >= 3) program.terminate();
    });
    loop.after(10, [&] { program.terminate(); });
    program.run();
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "did", "save a word to learn"}));
}

TEST_F(GtkProgramTest, EndingWhileLaunchingRunsNoLoop) {
    GLibLoop loop;
    DbusSingleInstance instance("org.tesk.ProgramTest");
    GtkProgram program(loop, instance, "", {});
    auto recorder = std::make_shared<Recorder>();
    program.setDelegate(recorder);
    // Terminates from inside the launch callback, before the loop has started. A quit sent to a
    // GLib main loop that is not yet running does not stop a later run, so run() has to notice the
    // ending itself.
    recorder->onDidFinish = [&] { program.terminate(); };
    bool hung = false;
    // This timer can fire only if the loop runs after all; then it sets the flag and frees the
    // test after 5 seconds.
    loop.after(5, [&] {
        hung = true;
        loop.quit();
    });
    program.run();
    EXPECT_FALSE(hung);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"will", "did"}));
}

TEST_F(GtkProgramTest, TheWorkspaceReachesTheRunningCopyThroughTheChannel) {
    auto running = TestProcess::start({probe(), "org.tesk.WorkspaceTest"});
    ASSERT_TRUE(running);
    // The probe prints this line after its claim succeeds, so from here on the channel has an
    // owner to find.
    ASSERT_EQ(running->readLine(10s), "primary " + std::to_string(running->pid()));
    GLibLoop loop;
    // This instance never claims the name, which leaves the probe as the running copy that
    // requests go to.
    DbusSingleInstance instance("org.tesk.WorkspaceTest");
    sim::SimWorkspace desktop;
    desktop.addRunning({4242, "org.other.App", "/usr/bin/other", false});
    InstanceWorkspace workspace(desktop, instance, "org.tesk.WorkspaceTest");

    auto copies = workspace.runningApplications("org.tesk.WorkspaceTest");
    ASSERT_EQ(copies.size(), 2u);
    // This process comes first in the list and the copy found through the channel second; the
    // calls below rely on that by using copies[1].
    EXPECT_EQ(copies[0].pid, getpid());
    EXPECT_EQ(copies[1].pid, running->pid());
    EXPECT_EQ(copies[1].location, fs::canonical(probe()).string());
    EXPECT_EQ(workspace.runningApplications("org.other.App").at(0).pid, 4242);

    // Answers arrive as callbacks on the default main context, so waiting means turning it: at
    // most 500 turns with 10 ms pauses, about 5 seconds. The flag is taken by reference so the
    // loop sees it change.
    auto spin = [](const bool& flag) {
        for (int i = 0; i < 500 && !flag; ++i)
            g_main_context_iteration(nullptr, FALSE), usleep(10000);
    };
    EXPECT_TRUE(workspace.activate(copies[1]));
    // The probe prints only on receiving a request, so this line proves arrival and not merely
    // that activate() returned true.
    EXPECT_EQ(running->readLine(5s), "activate");
    bool answered = false, delivered = false;
    workspace.open({"tesk://lesson"}, *copies[1].location, [&](bool ok) {
        answered = true;
        delivered = ok;
    });
    spin(answered);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(running->readLine(5s), "open tesk://lesson");

    // Other programs are the desktop's business.
    EXPECT_TRUE(workspace.activate(workspace.runningApplications("org.other.App").at(0)));
    // Exactly one pid: activating the running copy earlier went through the channel and never
    // reached the desktop.
    EXPECT_EQ(desktop.activated(), (std::vector<pid_t>{4242}));
    answered = false;
    // A location that is not the running copy's goes to the simulated desktop, which answers
    // before open() returns, hence no spin. As delivered is still true from the first open,
    // finding it false shows this callback wrote it.
    workspace.open({"tesk://lesson"}, "/somewhere/else", [&](bool ok) {
        answered = true;
        delivered = ok;
    });
    EXPECT_TRUE(answered);
    EXPECT_FALSE(delivered);
}

TEST_F(GtkProgramTest, IconImagesMustBePictures) {
    GLibLoop loop;
    DbusSingleInstance instance("org.tesk.IconTest");
    GtkProgram program(loop, instance, "", {});
    // A writable array, since mkdtemp replaces the X's in place; the directory's name is read from
    // it afterwards.
    char pattern[] = "/tmp/tesk-icon.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path dir = pattern;
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
    ASSERT_TRUE(gdk_pixbuf_save(picture, (dir / "icon.png").c_str(), "png", nullptr, nullptr));
    g_object_unref(picture);
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is tried as an icon. The .png name shows that the content decides, not the extension.
    std::ofstream(dir / "text.png") << "not a picture";

    EXPECT_TRUE(program.setIconImage(dir / "icon.png"));
    EXPECT_FALSE(program.setIconImage(dir / "text.png"));
    EXPECT_FALSE(program.setIconImage(dir / "missing.png"));
    // Without a themed icon there is nothing to go back to.
    EXPECT_FALSE(program.setDefaultIconImage());
    fs::remove_all(dir);
}

} // namespace
