/*
 * Runs FileSettings against real files and compares what a store answers with what lies on disk.
 * The fixture gives each test a fresh folder under /tmp and a settings path one folder deeper,
 * which does not exist until a store or write() makes it. Tests arrange the disk, act through one
 * or more stores, then look at the result with read() and filesBeside(). The path test stands
 * outside the fixture, because it changes the environment of the process and no files.
 */
#include "platform/posix/FileSettings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/stat.h>

using tesk::platform::posix::FileSettings;
namespace fs = std::filesystem;

namespace {

class FileSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/tesk-settings-XXXXXX";
        dir = mkdtemp(pattern);
        file = dir / "tesk" / "settings.json";
    }
    void TearDown() override { fs::remove_all(dir); }

    // A missing file reads as an empty string here, so comparing with "" would not prove that the
    // file exists.
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Replaces what the file held. The temporary stream closes at the end of its statement, so the
    // text is on disk before a store looks.
    static void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // Includes the settings file itself. The order of a directory_iterator is unspecified, so
    // compare the list only when one entry is expected, or sort it first.
    std::vector<fs::path> filesBeside() const {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(file.parent_path()))
            out.push_back(e.path());
        return out;
    }

    fs::path dir;
    fs::path file;
};

TEST_F(FileSettingsTest, ValuesKeepTheirJsonTypesAcrossInstances) {
    {
        // This store ends with the block, so the answers of the next one come from the file and
        // not from memory.
        FileSettings s(file);
        EXPECT_FALSE(s.value("on"));
        s.set("on", false);
        s.set("lang", "zh");
        s.set("count", 3);
        s.set("tesked:2026-03-02", nlohmann::json::array({"cat", "dog"}));
        // A braced list made up of pairs led by a string becomes a JSON object, here
        // {"key":37,"mods":6400}.
        s.set("lessonShortcut", {{"key", 37}, {"mods", 6400}});
        EXPECT_EQ(s.lastError(), "");
    }
    FileSettings again(file);
    EXPECT_EQ(again.value("on"), nlohmann::json(false));
    EXPECT_TRUE(again.value("on")->is_boolean());
    // The default is the opposite of the stored value: a lost key would answer true.
    EXPECT_FALSE(again.boolValue("on", true));
    EXPECT_EQ(again.string("lang"), "zh");
    EXPECT_EQ(again.integer("count"), 3);
    EXPECT_EQ(again.value("tesked:2026-03-02"), nlohmann::json::array({"cat", "dog"}));
    EXPECT_EQ((*again.value("lessonShortcut"))["mods"], 6400);
    EXPECT_EQ(again.keys().size(), 5u);

    again.remove("count");
    // A new store checks that the removal reached the disk.
    EXPECT_FALSE(FileSettings(file).value("count"));
}

TEST_F(FileSettingsTest, WritesLeaveOnlyTheFinishedFileOwnerOnly) {
    FileSettings s(file);
    // Twenty writes give a leftover temporary file twenty chances to show; the last value is 19.
    for (int i = 0; i < 20; ++i)
        s.set("n", i);
    EXPECT_EQ(filesBeside(), std::vector<fs::path>{file});
    auto parsed = nlohmann::json::parse(read(file));
    EXPECT_EQ(parsed, nlohmann::json({{"n", 19}}));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileSettingsTest, DamagedFileIsKeptAsideAndDefaultsApply) {
    // Cut-off text, valid JSON that is no object (an array, a string) and an empty file all count
    // as damaged.
    for (std::string damaged : {"{\"on\": fal", "[true]", "\"on\"", ""}) {
        SCOPED_TRACE(damaged);
        fs::remove_all(file.parent_path());
        write(file, damaged);
        FileSettings s(file);
        EXPECT_FALSE(s.value("on"));
        EXPECT_TRUE(s.boolValue("readScreens", true));
        EXPECT_NE(s.lastError(), "");
        // The damaged text survives under another name.
        auto files = filesBeside();
        // One file, not two: the damaged file was renamed, not copied.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_NE(files[0].filename().string().find("settings.json.corrupt-"), std::string::npos);
        EXPECT_EQ(read(files[0]), damaged);
        // And the store works again from scratch.
        s.set("on", true);
        EXPECT_EQ(nlohmann::json::parse(read(file)), nlohmann::json({{"on", true}}));
    }
}

// Three damaged files arrive in quick succession, so a name made from the second alone would
// collide and lose a text.
TEST_F(FileSettingsTest, DamagedFilesFoundInOneSecondAreEachKept) {
    FileSettings s(file);
    for (std::string damaged : {"one", "two", "three"}) {
        write(file, damaged);
        EXPECT_FALSE(s.value("on"));
    }
    std::multiset<std::string> kept;
    for (auto& p : filesBeside())
        kept.insert(read(p));
    EXPECT_EQ(kept, (std::multiset<std::string>{"one", "three", "two"}));
}

TEST_F(FileSettingsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    const std::string stored = R"({"lang": "zh", "roman": true, "on": true})";
    // Both the reader and the cases capture this by reference, so a case can make a living store's
    // reads fail and recover.
    bool failing = false;
    auto reader = [&](const fs::path& p) {
        if (failing) return FileSettings::ReadResult{std::nullopt, EIO};
        return FileSettings::readFile(p);
    };
    struct Case {
        const char* name;
        std::function<void()> breakIt; // the file becomes unreadable
        std::function<void()> mend;    // and readable again, as stored
    };
    std::vector<Case> cases{
        {"read error", [&] { failing = true; }, [&] { failing = false; }},
        {"folder in its place",
         [&] {
             // The child folder lets the check below tell that the folder was left as it was.
             fs::remove(file);
             fs::create_directories(file / "inside");
         },
         [&] {
             fs::remove_all(file);
             write(file, stored);
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file.parent_path());
        write(file, stored);
        FileSettings s(file, reader);
        c.breakIt();
        // The defaults apply and changes are held in memory; nothing is
        // written, moved aside or left beside the file.
        EXPECT_FALSE(s.value("lang"));
        s.set("on", false);
        s.remove("roman");
        EXPECT_FALSE(s.boolValue("on", true));
        EXPECT_FALSE(s.value("roman"));
        EXPECT_NE(s.lastError(), "");
        EXPECT_EQ(filesBeside(), std::vector<fs::path>{file});
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(read(file), stored);
        } else {
            EXPECT_TRUE(fs::is_directory(file / "inside"));
        }
        // Once it reads again, the changes made meanwhile go over what it holds.
        c.mend();
        // No set() follows the mending: this read itself merges the held changes and writes them.
        // "roman" goes and "on" turns false, while "lang" comes from the file.
        EXPECT_EQ(s.string("lang"), "zh");
        EXPECT_FALSE(s.boolValue("on", true));
        EXPECT_FALSE(s.value("roman"));
        EXPECT_EQ(nlohmann::json::parse(read(file)),
                  nlohmann::json({{"lang", "zh"}, {"on", false}}));
        EXPECT_EQ(s.lastError(), "");
    }
}

TEST_F(FileSettingsTest, ReadsNoticeChangesMadeElsewhere) {
    FileSettings a(file);
    FileSettings b(file);
    a.set("lang", "zh");
    EXPECT_EQ(b.string("lang"), "zh");
    b.set("lang", "yue");
    EXPECT_EQ(a.string("lang"), "yue");
    // A change by a's owner keeps b's key.
    a.set("roman", true);
    EXPECT_EQ(b.string("lang"), "yue");
    EXPECT_TRUE(b.boolValue("roman"));
    fs::remove(file);
    // A deleted file means no settings; the store does not go on answering with what it read
    // before.
    EXPECT_FALSE(a.value("lang"));
}

TEST_F(FileSettingsTest, AFailedWriteKeepsTheValueInMemory) {
    // A regular file stands where the folder should be, so the folder cannot be made and the write
    // must fail.
    write(dir / "blocker", "not a folder");
    FileSettings s(dir / "blocker" / "settings.json");
    s.set("on", false);
    EXPECT_NE(s.lastError(), "");
    EXPECT_FALSE(s.boolValue("on", true));
}

TEST(FileSettingsPath, FollowsXdgConfigHomeThenHome) {
    // The values are copied, because a later setenv may invalidate the pointer getenv returned.
    std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/learner", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(FileSettings::defaultPath(), fs::path("/cfg/tesk/settings.json"));
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1); // not absolute: ignored
    EXPECT_EQ(FileSettings::defaultPath(), fs::path("/home/learner/.config/tesk/settings.json"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(FileSettings::defaultPath(), fs::path("/home/learner/.config/tesk/settings.json"));
    // An old value that was empty counts as unset, and the variable then stays unset as the last
    // case left it.
    if (!oldConfig.empty()) ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    ::setenv("HOME", oldHome.c_str(), 1);
}

} // namespace
