/*
 * Checks that JSON nesting stays within a bound, both in raw text and in values already built in
 * memory. Depth counts nested containers, so a scalar has depth 0 and {} has depth 1.
 */
#include "platform/JsonInput.h"

#include <gtest/gtest.h>

#include <string>

using tesk::platform::jsonDepthWithin;
using tesk::platform::jsonTextDepthWithin;
using tesk::platform::parseJsonInput;

namespace {

std::string nested(int levels, char open, char close) {
    return std::string(levels, open) + std::string(levels, close);
}

} // namespace

TEST(JsonInput, DepthIsCountedOutsideStringsOnly) {
    struct Case {
        std::string text;
        int bound;
        bool within;
    } cases[] = {
        {"{}", 1, true},
        {"[[]]", 1, false},
        {R"({"a":[1,{"b":2}]})", 3, true},
        {R"({"a":[1,{"b":2}]})", 2, false},
        {R"(["[[[[", "{{{{"])", 1, true},
        {R"(["\"[[[["])", 1, true},    // an escaped quote does not end the string
        {R"(["\\", [[]]])", 2, false}, // an escaped backslash does
        {"]]]][", 1, true},            // stray closers never go below zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonTextDepthWithin(c.text, c.bound), c.within) << c.text;
}

TEST(JsonInput, DeepTextsAreMalformedWithoutTouchingTheStack) {
    // Deep enough to overflow any recursive copy or dump of the parsed value.
    auto deep = "{\"type\":\"voice\",\"set\":" + nested(100000, '[', ']') + "}";
    EXPECT_FALSE(parseJsonInput(deep));
    // Without a bound argument the limit is 64 levels: 64 nested arrays parse and 65 do not.
    EXPECT_FALSE(parseJsonInput(nested(65, '[', ']')));
    EXPECT_TRUE(parseJsonInput(nested(64, '[', ']')));
    EXPECT_FALSE(parseJsonInput("{\"a\":"));
    auto ok = parseJsonInput(R"({"type":"link","n":[1,2]})");
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["n"][1], 2);
}

TEST(JsonInput, BuiltValuesAreCheckedIteratively) {
    nlohmann::json deep = nlohmann::json::array();
    nlohmann::json* at = &deep;
    // Each pass descends into the array just added, so deep ends with 1 + 100 = 101 levels: over
    // the default bound, but exactly within 101.
    for (int i = 0; i < 100; ++i)
        at = &at->emplace_back(nlohmann::json::array());
    EXPECT_FALSE(jsonDepthWithin(deep));
    EXPECT_TRUE(jsonDepthWithin(deep, 101));
    EXPECT_TRUE(jsonDepthWithin(nlohmann::json("scalar"), 0));
    // The nested braces build {"a":[1,2]}, an object around an array, which makes two levels.
    EXPECT_TRUE(jsonDepthWithin(nlohmann::json{{"a", {1, 2}}}, 2));
    EXPECT_FALSE(jsonDepthWithin(nlohmann::json{{"a", {1, 2}}}, 1));
}
