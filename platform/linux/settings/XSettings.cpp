/*
 * Parses the two texts in which an X desktop publishes its settings and answers questions about
 * resolution and dark look from them. parse walks the binary blob with a Reader, whose reads check
 * the remaining length and come back empty when it is too short, and fills a map. dotsPerInch and
 * prefersDark look into that map, and dotsPerInch falls back on resource for the text database.
 * Nothing is kept between calls.
 */
#include "platform/linux/settings/XSettings.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tesk::platform::linuxdesktop::XSettings {

namespace {

// Reads the blob front to back in the byte order it names.
class Reader {
public:
    Reader(std::string_view data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

    // at_ only moves after this check has passed, so it never exceeds the size and the subtraction
    // cannot wrap.
    bool has(std::size_t n) const { return data_.size() - at_ >= n; }
    // An unsigned number of up to four bytes; more would not fit the result. The bytes 01 02 read
    // as 258 in big-endian order and as 513 in little-endian order.
    std::optional<std::uint32_t> card(std::size_t bytes) {
        if (!has(bytes)) return std::nullopt;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const auto b = std::uint32_t(static_cast<unsigned char>(data_[at_ + i]));
            v |= bigEndian_ ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
        }
        at_ += bytes;
        return v;
    }
    // `n` bytes, then the padding up to a multiple of four.
    std::optional<std::string_view> bytes(std::size_t n) {
        // A length of 5 takes up 8 bytes. If adding 3 wraps around, the result is smaller than n,
        // which the next line catches.
        const std::size_t padded = (n + 3) / 4 * 4;
        if (padded < n || !has(padded)) return std::nullopt;
        std::string_view out = data_.substr(at_, n);
        at_ += padded;
        return out;
    }
    bool skip(std::size_t n) {
        if (!has(n)) return false;
        at_ += n;
        return true;
    }

private:
    std::string_view data_;
    bool bigEndian_;
    std::size_t at_ = 0;
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Written so that a NaN or an infinity from a parsed text is refused as well.
bool usable(double dpi) {
    return std::isfinite(dpi) && dpi >= 24 && dpi <= 960;
}

} // namespace

Settings parse(std::string_view blob) {
    if (blob.size() < 12) return {};
    const char order = blob[0];
    if (order != 0 && order != 1) return {};
    Reader in(blob, order == 1);
    // The byte order mark and the three bytes after it.
    in.skip(4);
    in.card(4); // serial
    auto count = in.card(4);
    if (!count) return {};
    Settings out;
    // The count comes from the blob and nothing is reserved for it; a count that is too large ends
    // at the first read past the end, which discards the whole result.
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto type = in.card(1);
        if (!type || !in.skip(1)) return {};
        auto nameLength = in.card(2);
        if (!nameLength) return {};
        auto name = in.bytes(*nameLength);
        if (!name || !in.card(4)) return {}; // the serial of its last change
        switch (*type) {
        case 0: { // integer
            auto v = in.card(4);
            if (!v) return {};
            // The unsigned bits are reread as signed, so 0xFFFFFFFF is stored as -1. When a name
            // occurs twice, the later entry wins.
            out.insert_or_assign(std::string(*name), Value(std::int32_t(*v)));
            break;
        }
        case 1: { // string
            auto length = in.card(4);
            if (!length) return {};
            auto text = in.bytes(*length);
            if (!text) return {};
            out.insert_or_assign(std::string(*name), Value(std::string(*text)));
            break;
        }
        // Not stored, but its bytes must still be consumed or the next entry would be read from
        // the wrong place.
        case 2: // colour: four 16-bit components
            if (!in.skip(8)) return {};
            break;
        // The size of an unknown type's value is not known, so there is no way to find the next
        // entry.
        default:
            return {};
        }
    }
    return out;
}

// The first line whose key matches exactly wins; wildcard keys such as "*dpi" are not expanded.
// Lines without a colon are passed over, and a key with nothing after the colon gives an empty
// string, not an absent one.
std::optional<std::string> resource(std::string_view database, std::string_view name) {
    while (!database.empty()) {
        auto end = database.find('\n');
        std::string_view line = database.substr(0, end);
        database = end == std::string_view::npos ? std::string_view() : database.substr(end + 1);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.remove_suffix(1);
        if (key != name) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() &&
               (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.remove_suffix(1);
        return std::string(value);
    }
    return std::nullopt;
}

double dotsPerInch(const Settings& settings, std::string_view resources) {
    if (auto it = settings.find("Xft/DPI"); it != settings.end()) {
        if (auto* v = std::get_if<std::int32_t>(&it->second)) {
            // A stored 122880 gives 120. An unusable number falls through to the resource.
            const double dpi = double(*v) / 1024;
            if (usable(dpi)) return dpi;
        }
    }
    if (auto text = resource(resources, "Xft.dpi")) {
        double dpi = 0;
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), dpi);
        // The whole text must be a number: "120" counts, "120dpi" leads to the default.
        if (error == std::errc{} && end == text->data() + text->size() && usable(dpi)) return dpi;
    }
    return 96;
}

bool prefersDark(const Settings& settings) {
    if (auto it = settings.find("Gtk/ApplicationPreferDarkTheme"); it != settings.end()) {
        // Only a non-zero switch decides the matter; zero still leaves the theme name to be looked
        // at.
        if (auto* v = std::get_if<std::int32_t>(&it->second); v && *v != 0) return true;
    }
    if (auto it = settings.find("Net/ThemeName"); it != settings.end()) {
        if (auto* name = std::get_if<std::string>(&it->second))
            return lower(*name).ends_with("-dark");
    }
    return false;
}

} // namespace tesk::platform::linuxdesktop::XSettings
