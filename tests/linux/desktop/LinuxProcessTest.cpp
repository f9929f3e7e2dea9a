// This process's facts and the programs it starts, and the displays of a
// plain screen, on the private desktop (Xvfb at 1280 × 1024).

#include "platform/linux/desktop/LinuxProcess.h"
#include "platform/linux/desktop/GLibLoop.h"
#include "platform/linux/desktop/RandrDisplays.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using tesk::platform::linuxdesktop::GLibLoop;
using tesk::platform::linuxdesktop::LinuxProcess;
using tesk::platform::linuxdesktop::RandrDisplays;
using tesk::platform::linuxdesktop::XConnection;

namespace {

TEST(LinuxProcess, FactsAndStartedProgramsWithTheirArgumentsAsGiven) {
    LinuxProcess process("org.tesk.Tesk");
    EXPECT_EQ(process.pid(), getpid());
    EXPECT_EQ(process.identifier(), "org.tesk.Tesk");
    EXPECT_EQ(LinuxProcess("").identifier(), std::nullopt);
    EXPECT_EQ(process.location(), fs::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(process.homeDirectory().empty());

    auto out = fs::temp_directory_path() / ("tesk-spawn-" + std::to_string(getpid()));
    // The way the program starts itself again: the path reaches the shell as
    // a positional parameter, whatever it holds.
    const std::string odd = "/tmp/a b/$(touch nope);`id`\"'";
    ASSERT_TRUE(process.spawn("/bin/sh",
                              {"-c", "printf '%s\\n' \"$1\" >\"$2\"", "tesk", odd, out.string()}));
    std::string line;
    for (int i = 0; i < 200 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::getline(in, line);
    }
    EXPECT_EQ(line, odd);
    fs::remove(out);
    EXPECT_FALSE(process.spawn("/no/such/program", {}));
}

// Xvfb's one output is one monitor that nobody made primary: it is the
// primary display, the whole screen.
TEST(RandrDisplays, AScreenWithOneMonitorIsOneDisplay) {
    GLibLoop loop;
    auto connection = XConnection::open(loop);
    ASSERT_TRUE(connection);
    RandrDisplays displays(connection);
    EXPECT_TRUE(displays.readsMonitors());
    auto list = displays.list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].primary);
    EXPECT_EQ(list[0].frame, (tesk::platform::Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(list[0].screenFrame, list[0].frame);
    EXPECT_EQ(displays.primaryHeight(), 1024);
    EXPECT_TRUE(RandrDisplays(nullptr).list().empty());
}

} // namespace
