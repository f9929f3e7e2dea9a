// The settings file under a writer killed at random moments: a child process
// writes keys one by one through FileSettings and acknowledges each finished
// write on a pipe; the parent kills it with SIGKILL after a random delay,
// checks the file and starts a new writer where the last one left off. The
// file must always read as a whole JSON object holding every acknowledged
// key with its value.

#include "platform/posix/FileSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using tesk::platform::posix::FileSettings;
namespace fs = std::filesystem;

namespace {

constexpr int totalWrites = 1000;

// The writer: keys "k<n>" = n from `first` on, each acknowledged by its
// number on `ack` once set() has returned. Never returns.
[[noreturn]] void writeKeys(const fs::path& file, int first, int ack) {
    FileSettings settings(file);
    for (std::int32_t n = first;; ++n) {
        settings.set("k" + std::to_string(n), n);
        if (::write(ack, &n, sizeof n) != sizeof n) ::_exit(1);
    }
}

TEST(FileSettingsCrashTest, KilledWritersNeverLoseAcknowledgedKeysOrLeaveHalfAFile) {
    char pattern[] = "/tmp/tesk-settings-crash-XXXXXX";
    fs::path dir = ::mkdtemp(pattern);
    fs::path file = dir / "tesk" / "settings.json";

    std::mt19937 random(std::random_device{}());
    // The kill comes within `span`; a span in which a writer got nothing
    // done (a slow disk, a busy machine) is doubled, one with progress halved.
    int span = 4000;
    int acknowledged = 0; // keys k0 … k(acknowledged-1) are known written
    int kills = 0;
    while (acknowledged < totalWrites) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            writeKeys(file, acknowledged, pipeFds[1]);
        }
        ::close(pipeFds[1]);

        // Read acknowledgements until the random moment, then kill the
        // writer wherever it is (in the middle of a write most of the time).
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<int>(0, span)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";
        ++kills;
        std::int32_t n = 0;
        int before = acknowledged;
        while (::read(pipeFds[0], &n, sizeof n) == sizeof n) {
            ASSERT_EQ(n, acknowledged) << "acknowledgements out of order";
            ++acknowledged;
        }
        ::close(pipeFds[0]);
        span = acknowledged > before ? std::max(4000, span / 2) : std::min(1000000, span * 2);

        if (!fs::exists(file)) {
            ASSERT_EQ(acknowledged, 0) << "the file vanished after a write was acknowledged";
            continue;
        }
        auto bytes = FileSettings::readFile(file).bytes;
        ASSERT_TRUE(bytes);
        auto doc = nlohmann::json::parse(*bytes, nullptr, false);
        ASSERT_TRUE(doc.is_object()) << "after kill " << kills << " the file reads:\n" << *bytes;
        for (int k = 0; k < acknowledged; ++k) {
            auto key = "k" + std::to_string(k);
            ASSERT_TRUE(doc.contains(key)) << key << " lost after kill " << kills;
            ASSERT_EQ(doc[key], k);
        }
    }
    // A fresh store sees every key and, once it has written, leaves no
    // temporary file of a dead writer behind; nothing was ever moved aside
    // as damaged.
    // A writer that is still alive (here: our parent's number) keeps its file.
    auto live = file;
    live += ".tmp-" + std::to_string(::getppid());
    std::FILE* f = std::fopen(live.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    FileSettings reader(file);
    EXPECT_GE(reader.keys().size(), std::size_t(totalWrites));
    reader.set("last", true);
    EXPECT_EQ(reader.lastError(), "");
    for (auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_TRUE(entry.path() == file || entry.path() == live)
            << entry.path() << " left beside the settings";
    EXPECT_TRUE(fs::exists(live));
    std::printf("%d writers killed during %d acknowledged writes\n", kills, acknowledged);
    fs::remove_all(dir);
}

} // namespace
