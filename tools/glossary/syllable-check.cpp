// glossary-syllables: loads a glossary file with the program's own loader and
// pairs every entry's characters with its romanisation in Mandarin and in
// Cantonese, as the overlay does. Lists each entry that does not pair and
// exits with status 1 when there is one, or when the file does not load.

#include "language/GlossaryFile.h"
#include "language/Lang.h"
#include "language/Romanisation.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: glossary-syllables GLOSSARY.json\n";
        return 2;
    }
    auto decoded = tesk::GlossaryFile::read(argv[1]);
    if (!decoded.entries) {
        std::cerr << argv[1] << ": unreadable: " << decoded.error << "\n";
        return 1;
    }
    const tesk::Lang langs[] = {tesk::Lang::mandarin(), tesk::Lang::cantonese()};
    int failures = 0;
    for (const auto& entry : *decoded.entries) {
        for (const auto& lang : langs) {
            if (tesk::Romanisation::syllables(entry, lang)) continue;
            const bool zh = lang.rawValue() == "zh";
            std::cout << "\"" << entry.en << "\": " << (zh ? entry.zh : entry.yue) << " and "
                      << (zh ? entry.py : entry.jy) << " do not pair in " << lang.rawValue()
                      << "\n";
            ++failures;
        }
    }
    std::cout << decoded.entries->size() << " entries, " << failures << " without syllables\n";
    return failures == 0 ? 0 : 1;
}
