#pragma once
// Small helpers shared by the fuzz targets: views of the input bytes, a
// check that ends the run loudly (libFuzzer and the replay both treat an
// abort as a finding), and a private folder for targets that touch files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace tesk::fuzz {

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The input cut at its first NUL: the text before and the text after (empty
// when there is no NUL). Targets with two outside inputs read them this way.
inline std::pair<std::string_view, std::string_view> splitAtNul(std::string_view input) {
    auto nul = input.find('\0');
    if (nul == std::string_view::npos) return {input, {}};
    return {input.substr(0, nul), input.substr(nul + 1)};
}

// An invariant the code under test promises; breaking it is a finding.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

// A folder under /tmp for the whole run, removed at exit.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/tesk-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        require(made != nullptr, "a scratch folder can be made");
        std::filesystem::path path(made);
        static struct Remover {
            std::filesystem::path path;
            ~Remover() {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } remover{path};
        return path;
    }();
    return folder;
}

} // namespace tesk::fuzz
