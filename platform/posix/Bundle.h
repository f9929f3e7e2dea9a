#pragma once
// Finds the program's resources: a "resources" folder beside the executable
// (the build tree), then the install prefix's share/tesk folder. The
// environment variable TESK_RESOURCES, when set, is tried first.
//
// Header only, so that the tools and benchmarks of a build without the
// desktop parts can find the glossary too.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace tesk::Bundle {

// The resource folders to search, in order; only existing ones.
inline std::vector<std::filesystem::path> resourceRoots() {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("TESK_RESOURCES"); env && *env) candidates.emplace_back(env);
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        fs::path dir = exe.parent_path();
        candidates.push_back(dir / "resources");
        candidates.push_back(dir.parent_path() / "share" / "tesk");
    }
    std::vector<fs::path> roots;
    for (auto& c : candidates)
        if (fs::is_directory(c, error)) roots.push_back(c);
    return roots;
}

// The first existing resources/<name> (a file or folder), else absent.
inline std::optional<std::filesystem::path> find(std::string_view name) {
    std::error_code error;
    for (auto& root : resourceRoots()) {
        auto p = root / name;
        if (std::filesystem::exists(p, error)) return p;
    }
    return std::nullopt;
}

// The resource bundle "Tesk_Tesk.bundle" that holds glossary.json.
inline std::optional<std::filesystem::path> module() {
    return find("Tesk_Tesk.bundle");
}

// The web app's folder ("web").
inline std::optional<std::filesystem::path> web() {
    return find("web");
}

} // namespace tesk::Bundle
