/*
 * Turns a colour picture into lines of text with word positions. A call to recognise passes the
 * request checks, takes the lock, loads the engine if there is none yet, makes a grey copy of the
 * picture, recognises it, and then walks the result line by line and word by word. The engine and
 * the flag for a failed load are shared between calls and touched only under the mutex. Each
 * recognition ends by clearing the engine's results while the loaded model stays for the next
 * call.
 */
#include "platform/linux/recognition/TesseractRecognition.h"

#include "language/Text.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tesk::platform::linuxdesktop {

namespace {

bool onlySpace(const std::u16string& s) {
    for (char16_t c : s)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return false;
    return true;
}

// pixDestroy wants the address of the pointer because it also sets it to null; here that is only
// the parameter's copy.
struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

// The picture as an 8-bit grey image for Tesseract (which works on grey
// anyway): one pass, a quarter of the size of the colour pixels. Pixels that
// are not opaque are taken over white.
std::unique_ptr<Pix, PixDeleter> greyPix(const Picture& picture) {
    std::unique_ptr<Pix, PixDeleter> pix(pixCreate(picture.width, picture.height, 8));
    if (!pix) return pix;
    pixSetResolution(pix.get(), 96, 96);
    l_uint32* data = pixGetData(pix.get());
    int wordsPerLine = pixGetWpl(pix.get());
    // Leptonica keeps the bytes of each 32-bit word in big-endian order.
    const int swap = std::endian::native == std::endian::little ? 3 : 0;
    for (int row = 0; row < picture.height; ++row) {
        auto* line = reinterpret_cast<std::uint8_t*>(data + std::ptrdiff_t(row) * wordsPerLine);
        const std::uint8_t* from =
            picture.rgba.data() + std::size_t(row) * std::size_t(picture.width) * 4;
        for (int column = 0; column < picture.width; ++column, from += 4) {
            int a = from[3];
            // The weights add up to 256, so the shift by 8 divides by their sum: white gives 255 *
            // 256 >> 8 = 255 and cannot overflow the byte.
            int grey = (from[0] * 77 + from[1] * 150 + from[2] * 29) >> 8;
            // Black at alpha 128 becomes (0 * 128 + 255 * 127) / 255 = 127, and a fully
            // transparent pixel becomes 255 whatever its colour.
            if (a < 255) grey = (grey * a + 255 * (255 - a)) / 255;
            // On a little-endian machine the exclusive or with 3 mirrors the column within its
            // word: 0 goes to byte 3, 1 to 2, 4 to 7. Lines are whole words long, so with a width
            // of 5 byte 7 is still inside the line.
            line[column ^ swap] = std::uint8_t(grey);
        }
    }
    return pix;
}

} // namespace

struct TesseractRecognition::Engine {
    tesseract::TessBaseAPI api;
};

TesseractRecognition::TesseractRecognition(std::string dataPath) : dataPath_(std::move(dataPath)) {}

TesseractRecognition::~TesseractRecognition() {
    std::lock_guard lock(mutex_);
    if (engine_) engine_->api.End();
}

std::optional<std::vector<Observation>>
TesseractRecognition::recognise(const Picture& picture, const RecognitionRequest& request) {
    // "en" and "en-GB" pass, "eng" does not; an empty list passes too and is read as English.
    for (const auto& language : request.languages)
        if (language != "en" && language.rfind("en-", 0) != 0) return std::nullopt;
    // greyPix reads four bytes for every pixel without checking, so a buffer that is too short has
    // to be turned away here.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() < std::size_t(picture.width) * std::size_t(picture.height) * 4)
        return std::nullopt;

    std::lock_guard lock(mutex_);
    if (failed_) return std::nullopt;
    if (!engine_) {
        // Kept in a local until Init succeeds, so a non-null engine_ is one that has its model
        // loaded.
        auto engine = std::make_unique<Engine>();
        // Diagnostics would go to the program's standard error.
        engine->api.SetVariable("debug_file", "/dev/null");
        if (engine->api.Init(dataPath_.empty() ? nullptr : dataPath_.c_str(), "eng",
                             tesseract::OEM_LSTM_ONLY) != 0) {
            failed_ = true;
            return std::nullopt;
        }
        engine->api.SetPageSegMode(tesseract::PSM_AUTO);
        engine_ = std::move(engine);
    }
    tesseract::TessBaseAPI& api = engine_->api;

    auto pix = greyPix(picture);
    if (!pix) return std::nullopt;
    api.SetImage(pix.get());
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        return std::nullopt;
    }

    const double width = picture.width, height = picture.height;
    std::vector<Observation> out;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        using tesseract::RIL_TEXTLINE;
        using tesseract::RIL_WORD;
        do {
            RecognisedText text;
            text.confidence = std::clamp(double(it->Confidence(RIL_TEXTLINE)) / 100.0, 0.0, 1.0);
            // The inner loop has to stop at the line's last word: Next(RIL_WORD) would carry on
            // into the following line and merge the two.
            do {
                std::unique_ptr<char[]> word(it->GetUTF8Text(RIL_WORD));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (word && it->BoundingBox(RIL_WORD, &left, &top, &right, &bottom)) {
                    // Tesseract's text is UTF-8; malformed bytes become U+FFFD.
                    std::u16string piece = toUtf16(word.get());
                    if (!piece.empty() && !onlySpace(piece)) {
                        if (!text.string.empty()) text.string.push_back(u' ');
                        RecognisedPiece p;
                        // Positions count UTF-16 units and are taken after the joining space is
                        // added: in "Hi there" the second piece has location 3 and length 5.
                        p.location = int(text.string.size());
                        p.length = int(piece.size());
                        // Normalised, with the origin at the bottom left.
                        p.box = Rect{left / width, 1 - bottom / height, (right - left) / width,
                                     (bottom - top) / height};
                        text.string += piece;
                        text.pieces.push_back(p);
                    }
                }
                if (it->IsAtFinalElement(RIL_TEXTLINE, RIL_WORD)) break;
            } while (it->Next(RIL_WORD));
            if (!text.pieces.empty()) out.push_back(Observation{{std::move(text)}});
        } while (it->Next(RIL_TEXTLINE));
    }
    // The iterator points into results that Clear frees, so it goes first.
    it.reset();
    api.Clear();
    return out;
}

} // namespace tesk::platform::linuxdesktop
