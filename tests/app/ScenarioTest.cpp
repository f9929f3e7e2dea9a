// The whole program on the simulated desktop, from launch to a lesson.

#include "Desk.h"

namespace tesk::test {
namespace {

// Copies the strings of the text items in every overlay window, in window order, and skips other
// kinds of item. The result is a snapshot, so call it again after a redraw.
std::vector<std::string> drawnTexts(Desk& desk) {
    std::vector<std::string> out;
    for (auto& window : desk.overlayWindows.windows())
        for (auto& item : window->list.items)
            if (auto* text = std::get_if<platform::DisplayList::Text>(&item))
                out.push_back(text->text);
    return out;
}

// Matches by substring, so false means that no drawn text contains it, even inside a longer one.
bool drawn(Desk& desk, const std::string& text) {
    for (auto& t : drawnTexts(desk))
        if (t.find(text) != std::string::npos) return true;
    return false;
}

TEST(Scenario, TheLearnersWordsAreDrawnAndAClickOpensTheirLesson) {
    Desk desk;
    desk.launch();
    // The very first launch shows the window; the page loads and welcomes.
    ASSERT_TRUE(desk.page().isVisible());
    desk.pageLoads();
    desk.post({{"type", "turnOn"}});
    // Both words carry Mandarin and Cantonese forms, so the later change of language needs no
    // second post. Only dog is marked new, which is why newOnScreen names it alone.
    desk.post({{"type", "words"},
               {"words",
                {{{"en", "cat"}, {"zh", "猫"}, {"py", "māo"}, {"yue", "貓"}, {"jy", "maau1"}},
                 {{"en", "dog"},
                  {"zh", "狗"},
                  {"py", "gǒu"},
                  {"yue", "狗"},
                  {"jy", "gau2"},
                  {"isNew", true}}}}});
    desk.page().close();

    // An application shows English text.
    desk.showText({u"the cat and the dog", u"a red tree"});
    desk.loop.advance(0.5);
    std::vector<std::string> keys;
    for (auto& s : desk.app->view().overlay->shown())
        keys.push_back(s.found.key);
    // Sorted so the check doesn't depend on the order in which words are shown.
    std::sort(keys.begin(), keys.end());
    // A key is the word and its position. Dog starts 12 characters after cat on the same line, and
    // 248 - 152 = 96 makes that 8 per character.
    EXPECT_EQ(keys, (std::vector<std::string>{"cat@152,140", "dog@248,140"}));
    desk.loop.advance(1.0); // the fade-in ends
    EXPECT_TRUE(drawn(desk, "貓"));
    EXPECT_TRUE(drawn(desk, "狗"));
    // Tree and red are on the screen but not among the posted words, so their characters must not
    // appear.
    EXPECT_FALSE(drawn(desk, "樹"));
    EXPECT_FALSE(drawn(desk, "紅"));
    EXPECT_EQ(desk.statusBar.title(), "粵 2");
    EXPECT_TRUE(contains(desk.page().scripts(), "TeskBrain.newOnScreen([\"dog\"])"));

    // The learner switches to Mandarin in the page: redrawn at once.
    desk.post({{"type", "lang"}, {"lang", "zh"}});
    desk.loop.advance(0.1);
    // Cat tells the two languages apart; dog is written 狗 in both.
    EXPECT_TRUE(drawn(desk, "猫")) << testing::PrintToString(drawnTexts(desk));
    EXPECT_EQ(desk.statusBar.title(), "中 2");

    // The pointer rests on "cat" and clicks: the lesson opens with its context.
    desk.newScripts();
    platform::Point onCat{160, 900 - 148};
    desk.pointer.move(onCat);
    ASSERT_TRUE(desk.overlayWindows.click(0, onCat));
    EXPECT_TRUE(desk.page().isVisible());
    auto scripts = desk.newScripts();
    ASSERT_EQ(scripts.size(), 1u);
    const std::string prefix = "TeskBrain.open([\"learn:cat\"].at(0), ";
    ASSERT_EQ(scripts[0].rfind(prefix, 0), 0u) << scripts[0];
    // Cuts off the prefix and the closing bracket, which leaves the JSON options. The offsets hold
    // only because the prefix was asserted first.
    auto options =
        json::parse(scripts[0].substr(prefix.size(), scripts[0].size() - prefix.size() - 1));
    EXPECT_EQ(options["fromScreen"], true);
    ASSERT_TRUE(options["context"]["cat"].is_string());
    EXPECT_NE(options["context"]["cat"].get<std::string>().find("cat"), std::string::npos);

    // Pausing clears the overlay on every tick.
    ASSERT_TRUE(desk.statusBar.choose("Pause"));
    // Empty at once, before time moves; the two seconds that follow check that nothing is drawn
    // again while paused.
    EXPECT_TRUE(desk.app->view().overlay->shown().empty());
    desk.loop.advance(2);
    EXPECT_TRUE(drawnTexts(desk).empty());
    ASSERT_TRUE(desk.statusBar.choose("Resume"));
    desk.loop.advance(1.5);
    EXPECT_EQ(desk.app->view().overlay->shown().size(), 2u);
}

TEST(Scenario, LinksAndTheTextServiceBeforeThePageHasLoaded) {
    Desk desk;
    desk.settings.set("welcomed", true);
    desk.launch();
    EXPECT_FALSE(desk.page().isVisible());
    desk.program.openURLs({"tesk://signed-in#code=" + std::string(45, 'Z') + "&state=abc123"});
    desk.program.serviceText("Remember this");
    EXPECT_TRUE(desk.page().isVisible());
    EXPECT_TRUE(desk.page().scripts().empty()); // waiting for the page
    desk.pageLoads();
    auto& scripts = desk.page().scripts();
    ASSERT_GE(scripts.size(), 2u);
    // Neither the order of the two scripts nor their neighbours matter, so each is looked for by
    // its prefix.
    bool adopted = false, saved = false;
    for (auto& s : scripts) {
        adopted =
            adopted ||
            s.rfind("Tesk.adoptCode(...[\"" + std::string(45, 'Z') + "\",\"abc123\"])", 0) == 0;
        saved = saved || s.rfind("TeskSave.open({ text: [\"Remember this\"].at(0)", 0) == 0;
    }
    EXPECT_TRUE(adopted);
    EXPECT_TRUE(saved);
}

} // namespace
} // namespace tesk::test
