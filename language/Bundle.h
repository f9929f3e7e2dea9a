#pragma once
// Finds the program's resources: a "resources" folder beside the executable
// (the build tree), then the install prefix's share/tesk folder. The
// environment variable TESK_RESOURCES, when set, is tried first.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tesk::Bundle {

// The resource folders to search, in order; only existing ones.
std::vector<std::filesystem::path> resourceRoots();

// The first existing resources/<name> (a file or folder), else absent.
std::optional<std::filesystem::path> find(std::string_view name);

// The resource bundle "Tesk_Tesk.bundle" that holds glossary.json.
inline std::optional<std::filesystem::path> module() {
    return find("Tesk_Tesk.bundle");
}

// The web app's folder ("web").
inline std::optional<std::filesystem::path> web() {
    return find("web");
}

} // namespace tesk::Bundle
