#pragma once
// The text of one accessible element with both ways of counting into it:
// AT-SPI counts characters (code points), the scanner counts UTF-16 code
// units. Built from the UTF-8 text the application sends; invalid bytes
// become U+FFFD, one character each.

#include <string>
#include <string_view>
#include <vector>

namespace tesk::platform::linuxdesktop {

class TextOffsets {
public:
    explicit TextOffsets(std::string_view utf8);

    const std::u16string& text() const { return text_; }
    int characters() const { return int(starts_.size()) - 1; }

    // The UTF-16 offset where character `character` starts; clamped to the text.
    int utf16At(int character) const;
    // The character that holds UTF-16 offset `utf16` (the one whose code
    // units include it); clamped to the text. An offset in the middle of a
    // surrogate pair gives the pair's character.
    int characterAt(int utf16) const;
    // The smallest character offset whose UTF-16 start is at or after
    // `utf16`: the end of a range that ends at `utf16`.
    int characterEndAt(int utf16) const;

private:
    std::u16string text_;
    // starts_[i] is the UTF-16 offset of character i; the last entry is the
    // text's length.
    std::vector<int> starts_;
};

} // namespace tesk::platform::linuxdesktop
