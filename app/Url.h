#pragma once
// Just enough of URLs for the host: splitting a URL into its parts,
// percent-decoding, and turning a file URL into a clean local path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tesk::app {

struct Url {
    std::string scheme; // lowercased: schemes are case-insensitive
    // The authority after "//", split: "user@" and ":port" are kept apart
    // from the host (an empty port after ":" is present and empty).
    std::optional<std::string> userInfo;
    std::optional<std::string> host; // as written
    std::optional<std::string> port;
    std::string path; // as written (still percent-encoded)
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Absent when the text is not an absolute URL: no valid scheme, or a
    // space, control character or non-ASCII byte anywhere in it.
    static std::optional<Url> parse(std::string_view text);

    // The local path of a file URL (host empty or "localhost"),
    // percent-decoded with "." and ".." resolved; absent for anything else,
    // for a broken escape and for an escaped NUL.
    std::optional<std::filesystem::path> filePath() const;
};

// Decodes %XX escapes; absent when an escape is broken or the result is not
// valid UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// "." and ".." resolved and repeated slashes folded, lexically, without a
// trailing slash (except for the root itself).
std::filesystem::path standardised(const std::filesystem::path& path);

} // namespace tesk::app
