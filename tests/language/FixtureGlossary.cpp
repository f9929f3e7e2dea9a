/*
 * Builds a small in-memory glossary for tests and reduces match results to plain words that are
 * easy to compare. The entry list is made afresh on each call through one helper that fills in an
 * entry's fields, and a new glossary takes that list over, so tests share no state. Matches found
 * in a text can then be flattened to their English words.
 */
#include "FixtureGlossary.h"

namespace tesk::test {

Entry entry(std::string en, std::string zh, std::string py, std::vector<std::string> aliases,
            std::optional<MeasureWord> mw, std::optional<bool> ambiguous) {
    Entry e;
    e.en = std::move(en);
    // Copied here because the same text is moved into yue below; moving it at this point would
    // leave yue without the characters.
    e.zh = zh;
    e.py = std::move(py);
    e.yue = std::move(zh);
    e.jy = "";
    e.aliases = std::move(aliases);
    e.mw = std::move(mw);
    e.ambiguous = ambiguous;
    return e;
}

std::vector<Entry> fixtureEntries() {
    // A bare measure word is present but has two empty texts, which differs from nullopt, where
    // the entry has none at all.
    const MeasureWord general{"个", "個"}, bare{"", ""}, volume{"本", "本"};
    return {
        entry("I", "我", "wǒ"),
        entry("you", "你", "nǐ"),
        entry("he", "他", "tā"),
        entry("we", "我们", "wǒmen"),
        entry("they", "他们", "tāmen"),
        entry("you all", "你们", "nǐmen"),
        entry("close", "关", "guān", {"closes"}, std::nullopt, true),
        entry("near", "近", "jìn"),
        entry("like", "喜欢", "xǐhuan", {}, std::nullopt, true),
        entry("want", "想要", "xiǎngyào"),
        entry("see", "看见", "kànjiàn"),
        entry("know", "知道", "zhīdào"),
        entry("have", "有", "yǒu"),
        entry("book", "书", "shū", {"books"}, volume),
        entry("friend", "朋友", "péngyou", {"friends"}, general),
        entry("day", "天", "tiān", {"days"}, bare),
        entry("year", "年", "nián", {"years"}, bare),
        entry("people", "人", "rén", {}, general),
        entry("car", "车", "chē", {"cars"}, MeasureWord{"辆", "架"}),
        entry("home", "家", "jiā"),
        entry("phone", "电话", "diànhuà", {}, MeasureWord{"部", "部"}),
        entry("one", "一", "yī"),
        entry("two", "二", "èr"),
        entry("two (of something)", "两", "liǎng"),
        entry("three", "三", "sān"),
        entry("a hundred", "一百", "yìbǎi"),
        entry("how many", "多少", "duōshao"),
        entry("thank you", "谢谢", "xièxie"),
        entry("good", "好", "hǎo"),
        entry("happy", "快乐", "kuàilè"),
        entry("new", "新", "xīn"),
        entry("ice", "冰", "bīng"),
        entry("ice cream", "冰淇淋", "bīngqílín"),
        entry("coffee", "咖啡", "kāfēi"),
        entry("time", "时间", "shíjiān", {}, std::nullopt, true),
        entry("not", "不", "bù"),
        entry("what", "什么", "shénme"),
        entry("open", "打开", "dǎkāi"),
        entry("it", "它", "tā"),
    };
}

std::unique_ptr<Glossary> fixtureGlossary(bool every) {
    auto g = std::make_unique<Glossary>(fixtureEntries());
    g->setWords({}, {}, every);
    return g;
}

std::vector<std::string> ens(const WordMatches& found) {
    std::vector<std::string> out;
    // One word per match, repeats included: a text that hits "book" twice gives "book" twice, even
    // if it was written "books".
    for (auto& f : found)
        out.push_back(f.entry->en);
    return out;
}

} // namespace tesk::test
