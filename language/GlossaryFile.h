#pragma once
// Reading glossary.json: a JSON list of entry objects, decoded strictly. A
// value of the wrong type or a missing required key anywhere makes the whole
// file unreadable; the error names the entry and the key.

#include "language/Entry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::GlossaryFile {

struct Decoded {
    std::optional<std::vector<Entry>> entries; // absent when unreadable
    std::string error;                         // the first problem found
};

Decoded decode(std::string_view json);
Decoded read(const std::filesystem::path& file);

} // namespace tesk::GlossaryFile
