#pragma once
// Simulated fonts with plain, predictable metrics: a wide (CJK) character is
// one em wide, a space a quarter em, any other character half an em; a line
// is 1.2 em high. A semibold system font is a tenth wider. Named faces exist
// only when installed.

#include "platform/Fonts.h"

#include <set>
#include <string>

namespace tesk::platform::sim {

class SimFonts final : public Fonts {
public:
    SimFonts() = default;
    explicit SimFonts(std::set<std::string, std::less<>> installed)
        : installed_(std::move(installed)) {}

    bool exists(std::string_view name) const override { return installed_.contains(name); }
    Size measure(std::string_view text, const Font& font) const override;

    // Test controls.
    void install(std::string name) { installed_.insert(std::move(name)); }
    void uninstall(std::string_view name) {
        if (auto it = installed_.find(name); it != installed_.end()) installed_.erase(it);
    }
    std::size_t measureCount() const { return measures_; }
    void resetCounts() { measures_ = 0; }

    // Width of one code point in ems.
    static double ems(char32_t c);

private:
    std::set<std::string, std::less<>> installed_;
    mutable std::size_t measures_ = 0;
};

} // namespace tesk::platform::sim
