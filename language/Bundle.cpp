/*
 * Looks a resource up in a short list of folders, rebuilt on each call, where a copy in an earlier
 * folder hides one in a later folder.
 */
#include "language/Bundle.h"

#include <cstdlib>
#include <system_error>

namespace tesk::Bundle {

namespace fs = std::filesystem;

std::vector<fs::path> resourceRoots() {
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("TESK_RESOURCES"); env && *env) candidates.emplace_back(env);
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        fs::path dir = exe.parent_path();
        candidates.push_back(dir / "resources");
        // With the executable at /opt/x/bin/tesk, this is /opt/x/share/tesk.
        candidates.push_back(dir.parent_path() / "share" / "tesk");
    }
    std::vector<fs::path> roots;
    for (auto& c : candidates) {
        // Passing `error` makes a folder that cannot be examined count as absent instead of
        // throwing.
        if (fs::is_directory(c, error)) roots.push_back(c);
    }
    return roots;
}

std::optional<fs::path> find(std::string_view name) {
    std::error_code error;
    for (auto& root : resourceRoots()) {
        fs::path p = root / name;
        if (fs::exists(p, error)) return p;
    }
    return std::nullopt;
}

} // namespace tesk::Bundle
