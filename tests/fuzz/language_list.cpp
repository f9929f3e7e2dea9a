// The web app's language list. Any script text either gives a list or
// nothing; a list's codes are then looked up as the menus and the page do.

#include "language/Lang.h"
#include "tests/fuzz/FuzzKit.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto list = Lang::parseList(fuzz::bytes(data, size));
    if (!list) return 0;
    for (auto& info : *list) {
        auto lang = Lang::from(info.code, *list);
        fuzz::require(lang.has_value() == !info.code.empty(), "every listed code is a language");
        if (lang) fuzz::require(lang->info(*list).code == info.code, "a code finds its own entry");
    }
    // A code the list does not hold falls back to the list's first entry.
    if (!list->empty()) {
        auto mandarin = Lang::mandarin().info(*list);
        fuzz::require(mandarin.code == "zh" || mandarin == list->front(),
                      "Mandarin has its own entry or the first");
    }
    return 0;
}
