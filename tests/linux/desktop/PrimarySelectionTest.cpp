// The text service with real programs on the private desktop: the selection
// another program owns is read whole (also when it is too large for one
// transfer), no selection gives absent, and the text goes to the running
// copy when there is one, else to this process's own save entry.

#include "platform/linux/desktop/PrimarySelection.h"
#include "platform/linux/desktop/DbusSingleInstance.h"
#include "tests/linux/TestProcess.h"
#include "tests/linux/desktop/BusPeer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

using tesk::platform::linuxdesktop::DbusSingleInstance;
namespace PrimarySelection = tesk::platform::linuxdesktop::PrimarySelection;
using tesk::test::spinUntil;
using tesk::test::TestProcess;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<TestProcess> owner(std::vector<std::string> args) {
    args.insert(args.begin(), std::getenv("TESK_SELECTION_OWNER"));
    auto p = TestProcess::start(args);
    if (p && p->readLine(10s) != "ready") return nullptr;
    return p;
}

std::optional<std::optional<std::string>> readSelection() {
    std::optional<std::optional<std::string>> got;
    PrimarySelection::read([&](std::optional<std::string> text) { got = std::move(text); });
    spinUntil([&] { return got.has_value(); }, 10);
    return got;
}

class PrimarySelectionTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
};

TEST_F(PrimarySelectionTest, ReadsWhatAnotherProgramSelected) {
    std::string large;
    for (int i = 0; i < 40000; ++i)
        large += "words 字 ";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string expected;
    };
    for (const Case& c : {
             Case{"plain", {"  to be or not, 字詞\n"}, "  to be or not, 字詞\n"},
             // Larger than the X server takes in one property.
             Case{"large", {"--repeat", "40000", "words 字 "}, large},
         }) {
        SCOPED_TRACE(c.what);
        auto p = owner(c.args);
        ASSERT_TRUE(p);
        auto got = readSelection();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, c.expected);
    }
    // The owners are gone: nothing is selected.
    auto got = readSelection();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::nullopt);
}

TEST_F(PrimarySelectionTest, TheTextGoesToTheRunningCopy) {
    auto selection = owner({"save me"});
    ASSERT_TRUE(selection);
    DbusSingleInstance instance("org.tesk.SelectionTest");
    std::optional<std::string> savedHere;
    bool localCalled = false;
    auto local = [&](const std::optional<std::string>& text) {
        localCalled = true;
        savedHere = text;
    };
    std::optional<bool> delivered;
    {
        // Another copy runs: it gets the text, this process does not.
        auto running =
            TestProcess::start({std::getenv("TESK_INSTANCE_PROBE"), "org.tesk.SelectionTest"});
        ASSERT_TRUE(running);
        ASSERT_EQ(running->readLine(10s), "primary " + std::to_string(running->pid()));
        PrimarySelection::save(instance, local, [&](bool ok) { delivered = ok; });
        ASSERT_TRUE(spinUntil([&] { return delivered.has_value(); }, 10));
        EXPECT_TRUE(*delivered);
        EXPECT_EQ(running->readLine(5s), "save save me");
        EXPECT_FALSE(localCalled);
    }
    // No other copy: this process saves it itself.
    ASSERT_TRUE(spinUntil([&] { return !instance.runningCopy(); }, 5));
    delivered.reset();
    PrimarySelection::save(instance, local, [&](bool ok) { delivered = ok; });
    ASSERT_TRUE(spinUntil([&] { return delivered.has_value(); }, 10));
    EXPECT_TRUE(*delivered);
    EXPECT_EQ(savedHere, "save me");
}

} // namespace
