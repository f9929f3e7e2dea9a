// The glossary file. Any bytes either decode to entries or give an error that
// says why; decoded entries build a glossary that then reads a text made of
// its own words (the matcher's hardest case: every word is a hit).

#include "language/Glossary.h"
#include "language/GlossaryFile.h"
#include "tests/fuzz/FuzzKit.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = GlossaryFile::decode(fuzz::bytes(data, size));
    if (!decoded.entries) {
        fuzz::require(!decoded.error.empty(), "an unreadable file comes with an error");
        return 0;
    }
    // Building the word tables is the costly part; a few hundred entries
    // reach every path of it.
    if (decoded.entries->size() > 300) return 0;
    std::u16string text;
    for (auto& entry : *decoded.entries) {
        text += toUtf16(entry.en);
        for (auto& alias : entry.aliases)
            text += u" " + toUtf16(alias);
        text += u". ";
    }
    Glossary glossary(std::move(*decoded.entries));
    glossary.every = true;
    auto found = glossary.find(text);
    glossary.smart = true;
    found = glossary.find(text);
    glossary.senses(text);
    return 0;
}
