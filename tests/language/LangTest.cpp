/*
 * Checks how the language list is read out of a script and how codes are resolved against it.
 * parseList works on a text and readList on a file, and both give nothing when no usable list is
 * there. The resulting list is passed to from and info, which must also cope with a list that
 * lacks the code asked for.
 */
#include "language/Lang.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

TEST(Lang, ListIsReadFromTheScriptLiteral) {
    // The comment and the export statement around the brackets are skipped. An entry needs both a
    // code and a name, so the last two are dropped; a flag or label of the wrong type is only
    // treated as absent.
    auto list = Lang::parseList(R"(// languages
export const TeskLanguages = [
  {"code": "zh", "name": "Mandarin", "flag": "🇨🇳", "mark": "中", "roman": {"label": "Show pinyin above"}},
  {"code": "ko", "name": "Korean", "flag": 5, "roman": {"label": 1}},
  {"code": "xx"},
  {"name": "No code"}
];)");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0], (Lang::Info{"zh", "Mandarin", "🇨🇳", "中", "Show pinyin above"}));
    EXPECT_EQ((*list)[1], (Lang::Info{"ko", "Korean", "", "", std::nullopt}));
}

TEST(Lang, UnusableListsFallBack) {
    for (const char* script : {"no list here", "] [", "[1, 2]", "[{\"code\": \"zh\",}]", "{}"}) {
        EXPECT_FALSE(Lang::parseList(script)) << script;
    }
    // An empty list is a valid result, unlike the scripts above, which give no list at all.
    auto empty = Lang::parseList("window.list = [];");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(Lang::readList("/nonexistent/languages.js"));
}

TEST(Lang, KnownCodes) {
    std::vector<Lang::Info> onlyMandarin = {{"zh", "Mandarin", "", "", std::nullopt},
                                            {"ko", "Korean", "", "", std::nullopt}};
    // "yue" is accepted although the list lacks it, whereas "ja", equally absent, is refused.
    EXPECT_TRUE(Lang::from("yue", onlyMandarin));
    EXPECT_TRUE(Lang::from("ko", onlyMandarin));
    EXPECT_FALSE(Lang::from("", onlyMandarin));
    EXPECT_FALSE(Lang::from("ja", onlyMandarin));
    // No "yue" in the list: its info is the list's first entry.
    EXPECT_EQ(Lang::from("yue", onlyMandarin)->info(onlyMandarin).name, "Mandarin");
    EXPECT_EQ(Lang::cantonese().info({}).code, "zh"); // an empty list: Mandarin stands in
}

TEST(Lang, BundledListHasBothChineseLanguages) {
    auto list = Lang::readList(TESK_SOURCE_DIR "/resources/web/languages.js");
    ASSERT_TRUE(list);
    EXPECT_TRUE(Lang::from("zh", *list));
    EXPECT_EQ(Lang::cantonese().info(*list).romanLabel, "Show Jyutping above");
}

} // namespace
} // namespace tesk
