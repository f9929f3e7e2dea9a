// The tesk-words tool as scripts use it: arguments, input lines, output
// lines and exit codes.

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// What one run left behind. status stays -1 if the tool could not be started through a pipe, which
// no expected exit code equals. Error messages are not in here; they go to err.txt.
struct ToolRun {
    int status = -1;
    std::vector<nlohmann::json> lines;
    std::string raw;
};

// Gives each test a directory with a small glossary and removes it afterwards. The process id in
// its name keeps test processes that run at the same time apart.
class WordsTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tesk-words-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        write("glossary.json", R"([
 {"en":"I","zh":"我","py":"wǒ","yue":"我","jy":"ngo5","aliases":[]},
 {"en":"close","zh":"关","py":"guān","yue":"閂","jy":"saan1","aliases":[],"ambiguous":true},
 {"en":"near","zh":"近","py":"jìn","yue":"近","jy":"kan5","aliases":[]},
 {"en":"friend","zh":"朋友","py":"péngyou","yue":"朋友","jy":"pang4 jau5","aliases":["friends"],"mw":{"zh":"个","yue":"個"}},
 {"en":"broken","zh":"坏","py":"huài5","yue":"壞","jy":"waai6","aliases":[]}
])");
    }
    void TearDown() override { fs::remove_all(dir); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    }

    // Runs the tool through the shell, with input as its standard input. args is inserted as
    // written, so spaces separate arguments. Each call overwrites input.txt and err.txt, so a test
    // must read the messages of one run before it starts the next.
    ToolRun run(const std::string& args, const std::string& input) {
        write("input.txt", input);
        std::string command = std::string(TESK_WORDS_TOOL) + " " + args + " < " +
                              (dir / "input.txt").string() + " 2>" + (dir / "err.txt").string();
        ToolRun r;
        FILE* pipe = ::popen(command.c_str(), "r");
        std::array<char, 4096> buf;
        // A line longer than the buffer arrives in several pieces. They are joined in raw first,
        // and parsing waits until the output is complete.
        while (pipe && std::fgets(buf.data(), int(buf.size()), pipe))
            r.raw += buf.data();
        r.status = pipe ? WEXITSTATUS(::pclose(pipe)) : -1;
        std::size_t start = 0;
        while (start < r.raw.size()) {
            auto end = r.raw.find('\n', start);
            r.lines.push_back(nlohmann::json::parse(r.raw.substr(start, end - start)));
            start = end + 1;
        }
        return r;
    }

    std::string glossary() const { return "--glossary " + (dir / "glossary.json").string(); }

    fs::path dir;
};

// start and end count UTF-16 units, with end just past the word: "friends" is 11 to 18, and its en
// is the key friend, not the alias in the text. The number in each syllable is the tone, 0 for the
// neutral one in "you". The second input line is a JSON string, which is how a text with a line
// break fits on one line.
TEST_F(WordsTool, DescribesEveryWordOfEveryLine) {
    auto r = run(glossary() + " --lang zh",
                 "I close my friends\n\"\\\"quoted\\\" close\\nfriend\"\n😀 friend\nbroken\n");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 4u);
    auto expected = nlohmann::json::parse(R"({"text":"I close my friends","words":[
        {"start":0,"end":1,"en":"I","chars":"我","roman":"wǒ","syllables":[["我","wǒ",3]],"readable":true,"eligible":true},
        {"start":2,"end":7,"en":"close","chars":"关","roman":"guān","syllables":[["关","guān",1]],"readable":true,"eligible":true},
        {"start":11,"end":18,"en":"friend","chars":"朋友","roman":"péngyou","syllables":[["朋","péng",2],["友","you",0]],"readable":true,"eligible":true}],
        "questions":[]})");
    EXPECT_EQ(r.lines[0], expected);
    EXPECT_EQ(r.lines[1]["text"], "\"quoted\" close\nfriend");
    EXPECT_EQ(r.lines[2]["words"][0]["start"], 3);
    EXPECT_EQ(r.lines[2]["words"][0]["chars"], "朋友");
    EXPECT_EQ(r.lines[3]["words"][0]["syllables"], nullptr); // "huài5" has no pinyin syllables
}

// Without --lang the yue fields are used, hence "ou3 baak6". friend is shown but not eligible,
// unlike in the run without a learner list. The ambiguous close at 0 to 5 becomes a question in
// the first line; in "close it" the answers file already picks near, so no question is left. The
// learner entry whose key is a number does not stop the run.
TEST_F(WordsTool, LearnerListSmartQuestionsAndAnswers) {
    write("learn.json", R"([{"en":"close","zh":"关","yue":"閂","isNew":true},
                            {"en":"flat white","zh":"澳白","yue":"澳白","jy":"ou3 baak6"},
                            {"en":7}])");
    write("answers.json", R"({"close it": ["near"]})");
    auto r = run(glossary() + " --learn " + (dir / "learn.json").string() + " --smart --answers " +
                     (dir / "answers.json").string(),
                 "close friends and a Flat White\nclose it\nbroken\n");
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 3u);
    auto& words = r.lines[0]["words"];
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0]["en"], "friend"); // "close friends" keeps close in English
    EXPECT_EQ(words[0]["eligible"], false);
    EXPECT_EQ(words[1]["en"], "flat white");
    EXPECT_EQ(words[1]["roman"], "ou3 baak6");
    EXPECT_EQ(words[1]["syllables"], nlohmann::json::parse(R"([["澳","ou3",3],["白","baak6",6]])"));
    EXPECT_EQ(
        r.lines[0]["questions"],
        nlohmann::json::parse(R"([{"text":"close friends and a Flat White","words":[[0,5]]}])"));
    EXPECT_EQ(r.lines[1]["words"][0]["en"], "near");
    EXPECT_EQ(r.lines[1]["questions"], nlohmann::json::array());
    EXPECT_EQ(r.lines[2]["words"][0]["syllables"], nlohmann::json::parse(R"([["壞","waai6",6]])"));
}

// Status 2 means that the arguments are wrong: an unknown option, a missing or unknown value, or
// two options that exclude each other. Status 1 means that a file could not be used. A number as
// the key is an error in the glossary, though the learner list tolerates it.
TEST_F(WordsTool, ErrorsAndExitCodes) {
    EXPECT_EQ(run("--bogus", "").status, 2);
    EXPECT_EQ(run("--glossary", "").status, 2);
    EXPECT_EQ(run("--every --learn x.json", "").status, 2);
    EXPECT_EQ(run("--lang", "").status, 2);
    EXPECT_EQ(run("--lang xx", "").status, 2);
    EXPECT_EQ(run("--glossary /nonexistent.json", "").status, 1);
    write("bad.json", "[{\"en\":1}]");
    EXPECT_EQ(run("--glossary " + (dir / "bad.json").string(), "").status, 1);
    // Read now, because the next run replaces the file. Entries are counted from 1 in the message.
    std::ifstream err(dir / "err.txt");
    std::string message((std::istreambuf_iterator<char>(err)), {});
    EXPECT_NE(message.find("bad.json: entry 1: key \"en\" must be a string"), std::string::npos)
        << message;
    EXPECT_EQ(run(glossary() + " --learn /nonexistent.json", "").status, 1);

    auto r = run(glossary(), std::string("friend \xff\xfe friend\n"));
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.lines[0]["text"], "friend \uFFFD\uFFFD friend");
    // Each of the two invalid bytes becomes one U+FFFD. "friend " takes 7 units, the replacements
    // are at 7 and 8 and the space at 9, so the second friend starts at 10.
    EXPECT_EQ(r.lines[0]["words"][1]["start"], 10);
}

// Input the tool cannot take as given ends it with a message that names
// the problem: nothing is silently read as something else.
TEST_F(WordsTool, RefusesMalformedInputClearly) {
    auto errors = [&] {
        std::ifstream err(dir / "err.txt");
        return std::string((std::istreambuf_iterator<char>(err)), {});
    };

    // A line that opens a JSON string but is not one ends the run there.
    for (const std::string bad : {"\"friend", "\"friend\" x", "\"bad \\q escape\""}) {
        // The bad line stands between two good ones: the first must still be answered, the third
        // must not, which leaves one line of output.
        auto r = run(glossary(), "friend\n" + bad + "\nfriend\n");
        EXPECT_EQ(r.status, 1) << bad;
        EXPECT_EQ(r.lines.size(), 1u) << bad;
        EXPECT_NE(errors().find("line 2: begins with a double quote but is not a JSON string"),
                  std::string::npos)
            << errors();
    }

    // Picks that are not a list.
    write("answers.json", R"({"close it": ["near"], "friend": "near"})");
    EXPECT_EQ(run(glossary() + " --answers " + (dir / "answers.json").string(), "").status, 1);
    EXPECT_NE(errors().find("answers.json: the picks for \"friend\" must be a list, not string"),
              std::string::npos)
        << errors();

    // A directory where a file is wanted.
    EXPECT_EQ(run("--glossary " + dir.string(), "").status, 1);
    // Compared whole, so this message must be all that the tool writes to its error stream.
    EXPECT_EQ(errors(), "tesk-words: " + dir.string() + ": cannot be read\n");
    EXPECT_EQ(run(glossary() + " --learn " + dir.string(), "").status, 1);
    EXPECT_EQ(errors(), "tesk-words: " + dir.string() + ": cannot be read\n");

    // JSON nested beyond any sensible depth is not valid JSON.
    write("deep.json", std::string(100000, '[') + std::string(100000, ']'));
    // The brackets are balanced, so only the depth is wrong. The tool must refuse it with status 1
    // and a message instead of running out of stack.
    EXPECT_EQ(run(glossary() + " --learn " + (dir / "deep.json").string(), "").status, 1);
    EXPECT_NE(errors().find("deep.json: not valid JSON"), std::string::npos) << errors();
}

} // namespace
