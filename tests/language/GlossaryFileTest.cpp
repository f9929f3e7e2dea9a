/*
 * Checks how glossary JSON is decoded: which parts of an entry may be left out, and which message
 * each kind of bad input gives. JSON texts go through decode in memory, and read is tried on a
 * path that does not exist. Either way the result holds entries on success, and an error message
 * with no entries on failure.
 */
#include "language/GlossaryFile.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

const char* minimal = R"({"en":"day","zh":"天","py":"tiān","yue":"日","jy":"jat6","aliases":[]})";

// The place of an entry decides the number expected in a message, counted from one: a bad entry
// given first is entry 1, and one given after minimal is entry 2.
std::string list(const std::string& a, const std::string& b = minimal) {
    return "[" + a + "," + b + "]";
}

TEST(GlossaryFile, OptionalFieldsMayBeAbsentOrNull) {
    // A null mw counts as absent, and the unknown key extra is passed over. The second entry,
    // minimal, has no ambiguous key at all, which leaves that field unset.
    auto d = GlossaryFile::decode(list(
        R"({"en":"close","zh":"关","py":"guān","yue":"閂","jy":"saan1","aliases":["closes"],"ambiguous":true,"mw":null,"extra":1})"));
    ASSERT_TRUE(d.entries) << d.error;
    ASSERT_EQ(d.entries->size(), 2u);
    auto& close = (*d.entries)[0];
    EXPECT_EQ(close.aliases, std::vector<std::string>{"closes"});
    EXPECT_EQ(close.ambiguous, true);
    EXPECT_FALSE(close.mw);
    EXPECT_FALSE((*d.entries)[1].ambiguous);
}

TEST(GlossaryFile, BareMeasureWordLoads) {
    // Both zh and yue must be present inside mw, but empty strings will do; the unknown key x is
    // passed over.
    auto d = GlossaryFile::decode(
        R"([{"en":"day","zh":"天","py":"tiān","yue":"日","jy":"jat6","aliases":[],"mw":{"zh":"","yue":"","x":2}}])");
    ASSERT_TRUE(d.entries) << d.error;
    ASSERT_TRUE((*d.entries)[0].mw);
    EXPECT_TRUE((*d.entries)[0].mw->bare());
}

TEST(GlossaryFile, AnyWrongValueMakesTheWholeFileUnreadable) {
    struct Case {
        std::string json;
        std::string error; // a part of the message
    } cases[] = {
        {list(R"({"en":"x","zh":"x","py":"x","yue":"x","jy":"x"})"),
         "entry 1 (\"x\"): key \"aliases\" is missing"},
        {list(minimal, R"({"en":"x","zh":"x","py":"x","yue":"x","jy":1,"aliases":[]})"),
         "entry 2 (\"x\"): key \"jy\" must be a string"},
        {list(R"({"en":"x","zh":"x","py":"x","yue":"x","jy":"x","aliases":[],"mw":"个"})"),
         "key \"mw\" must be an object"},
        {list(R"({"en":"x","zh":"x","py":"x","yue":"x","jy":"x","aliases":[],"mw":{"zh":"个"}})"),
         "measure word: key \"yue\" is missing"},
        {list(R"({"en":"x","zh":"x","py":"x","yue":"x","jy":"x","aliases":[3]})"),
         "alias 1 must be a string"},
        {list(R"({"en":"x","zh":"x","py":"x","yue":"x","jy":"x","aliases":[],"ambiguous":"yes"})"),
         "\"ambiguous\" must be a boolean"},
        {list(R"({"en":null,"zh":"x","py":"x","yue":"x","jy":"x","aliases":[]})"),
         "entry 1: key \"en\" must be a string"},
        {list("7"), "entry 1: must be an object"},
        {R"({"en":"x"})", "top level must be a list"},
        {"[{\"en\":", "not valid JSON at byte"},
        {"[\"\xff\"]", "not valid JSON"},
        {"", "not valid JSON"},
        {list(R"({"en":"x","zh":"x","py":1E400,"yue":"x","jy":"x","aliases":[]})"),
         "number is out of range"},
    };
    for (auto& c : cases) {
        auto d = GlossaryFile::decode(c.json);
        EXPECT_FALSE(d.entries) << c.json;
        // Looking for a part of the message leaves details such as the byte position out of the
        // comparison.
        EXPECT_NE(d.error.find(c.error), std::string::npos) << d.error;
    }
}

TEST(GlossaryFile, MissingFileIsAnError) {
    auto d = GlossaryFile::read("/nonexistent/glossary.json");
    EXPECT_FALSE(d.entries);
    EXPECT_EQ(d.error, "cannot be read");
}

} // namespace
} // namespace tesk
