// A link opened with the program: a tesk: lesson or sign-in link, or any other
// text the desktop passes on. The URL reader's promises are checked on the
// way; then the controller handles the link as it would at launch.

#include "app/Url.h"
#include "language/Text.h"
#include "tests/fuzz/FuzzDesk.h"

using namespace tesk;

namespace {

bool validUtf8(const std::string& s) {
    return toUtf8(toUtf16(s)) == s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(fuzz::bytes(data, size));
    if (auto decoded = app::percentDecoded(text))
        fuzz::require(validUtf8(*decoded), "a decoded escape is UTF-8");

    if (auto url = app::Url::parse(text)) {
        for (unsigned char c : text)
            fuzz::require(c > 0x20 && c < 0x7F, "a URL is printable ASCII");
        for (char c : url->scheme)
            fuzz::require(!(c >= 'A' && c <= 'Z'), "the scheme is lowercased");
        if (auto path = url->filePath()) {
            fuzz::require(path->is_absolute(), "a file path is absolute");
            fuzz::require(path->string().find('\0') == std::string::npos, "a file path has no NUL");
            for (auto& part : *path)
                fuzz::require(part != "." && part != "..", "a file path is resolved");
        }
    }

    auto& desk = fuzz::deskFor(200);
    desk.app->applicationOpenURLs({text});
    desk.settle();
    if (auto* page = desk.web.window()) page->clearScripts();
    return 0;
}
