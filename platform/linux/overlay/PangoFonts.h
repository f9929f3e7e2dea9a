#pragma once
// Fonts through Pango and fontconfig. The overlay asks for faces by the names
// of the faces it was designed with; each such name stands for an installed
// family here (the Noto CJK families for Chinese, Japanese and Korean), and
// exists when that family is installed. The system font is the desktop's
// sans-serif family.

#include "platform/Fonts.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace tesk::platform::linuxdesktop {

class PangoFonts final : public Fonts {
public:
    PangoFonts();
    ~PangoFonts() override;
    PangoFonts(const PangoFonts&) = delete;
    PangoFonts& operator=(const PangoFonts&) = delete;

    bool exists(std::string_view name) const override;
    Size measure(std::string_view text, const Font& font) const override;

    // A key naming `text` set in `font`, for caches of measured or laid-out
    // strings.
    static std::string key(std::string_view text, const Font& font);

    // The installed family and weight that draw `font`; the caller frees the
    // description with pango_font_description_free.
    PangoFontDescription* description(const Font& font) const;

    // The family a face name stands for here, and its weight (Pango's
    // numbers); empty when the name is unknown and not itself an installed
    // family.
    struct Face {
        std::string family;
        int weight = 400;
    };
    Face face(std::string_view name) const;

private:
    std::unordered_set<std::string> families_;
    PangoContext* context_ = nullptr;
    PangoLayout* layout_ = nullptr;
    // Sizes already measured: the same strings are measured up to 60 times
    // a second while words fade in.
    mutable std::unordered_map<std::string, Size> measured_;
};

} // namespace tesk::platform::linuxdesktop
