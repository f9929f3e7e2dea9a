/*
 * Checks what `NativeHost::log` leaves on disk: stamped lines, a fresh start above a size limit,
 * silence on failure, and refusal of targets that are not regular files. The first test redirects
 * the environment so that the default path falls inside its own folder; the others pass a path. No
 * log carries over between tests.
 */
#include "link/NativeHost.h"
#include "link/Places.h"
#include "tests/link/LinkTestKit.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <sys/stat.h>

using namespace tesk;

namespace {

// The stamp is 21 characters, trailing space included: 10 for the date, `T`, 8 for the time, `Z`
// and the space. The offsets 21 and 200021 below rest on that.
const std::regex stamped(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z )");

} // namespace

TEST(SharedLog, AppendsStampedLinesInAFolderItCreates) {
    testkit::TempDir dir;
    testkit::useFolders(dir.path);
    EXPECT_EQ(Places::logPath(), dir.path + "/state/tesk/helper.log");

    NativeHost::log("page: Fehler in «Übung» 你好");
    NativeHost::log("second");
    auto text = testkit::contents(Places::logPath().value());
    std::istringstream lines(text);
    std::string first, second, rest;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_FALSE(std::getline(lines, rest));
    // Stops here on a short line, because `substr(21)` throws when the line has fewer than 21
    // characters.
    ASSERT_GE(first.size(), 21u);
    EXPECT_TRUE(std::regex_match(first.substr(0, 21), stamped)) << first;
    EXPECT_EQ(first.substr(21), "page: Fehler in «Übung» 你好");
    EXPECT_EQ(second.substr(21), "second");
    EXPECT_EQ(text.back(), '\n');
}

TEST(SharedLog, StartsAgainOnlyAboveTheLimit) {
    testkit::TempDir dir;
    auto path = dir.path + "/log/helper.log";
    std::filesystem::create_directories(dir.path + "/log");
    for (std::size_t size : {200000u, 200001u}) {
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before the log looks at its size.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
        NativeHost::log("new line", path);
        auto text = testkit::contents(path);
        if (size == 200000) {
            // 200000 old bytes, the 21 of the stamp and the 9 of "new line\n"; one byte more
            // beforehand and only the last 30 remain.
            ASSERT_EQ(text.size(), 200000u + 21 + 9) << "appended";
            EXPECT_EQ(text.substr(200021), "new line\n");
        } else {
            ASSERT_EQ(text.size(), 21u + 9) << "replaced by the new line";
            EXPECT_EQ(text.substr(21), "new line\n");
        }
    }
}

TEST(SharedLog, FailuresAreIgnored) {
    testkit::TempDir dir;
    std::ofstream(dir.path + "/blocked") << "x"; // a file where the folder should be
    NativeHost::log("lost", dir.path + "/blocked/tesk/helper.log");
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/blocked/tesk"));
}

TEST(SharedLog, WritesOnlyToARegularFile) {
    testkit::TempDir dir;
    auto path = dir.path + "/helper.log";

    // A FIFO without a reader would block an open for writing for good; the
    // call runs in a child so that a hang shows as a failure.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    pid_t pid = ::fork();
    // The child leaves through `_exit`, so it never runs the destructor of `dir`, which would
    // delete the folder under the parent.
    if (pid == 0) {
        NativeHost::log("into a pipe", path);
        ::_exit(0);
    }
    EXPECT_EQ(testkit::waitExit(pid, 5), 0) << "the log must not wait for a reader";
    // With a reader, nothing is written to it either.
    int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    NativeHost::log("into a pipe", path);
    char byte = 0;
    // Without blocking, an empty FIFO gives 0 or -1; a result of 1 would mean the log had written
    // to it.
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    ::unlink(path.c_str());

    // A symbolic link is neither followed nor removed, even by rotation.
    auto target = dir.path + "/elsewhere";
    for (std::size_t size : {10u, 200001u}) {
        std::ofstream(target, std::ios::binary | std::ios::trunc) << std::string(size, 't');
        // Removes the link of the previous round, not its target; `create_symlink` fails if the
        // name is still taken.
        std::filesystem::remove(path);
        std::filesystem::create_symlink(target, path);
        NativeHost::log("through a link", path);
        EXPECT_TRUE(std::filesystem::is_symlink(path)) << size;
        EXPECT_EQ(testkit::contents(target), std::string(size, 't')) << size;
    }
}
