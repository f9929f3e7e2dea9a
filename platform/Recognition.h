#pragma once
// The text recognition seam: English text found in a picture, each piece
// with its confidence and where it lies. May be called off the main thread.

#include "platform/Geometry.h"
#include "platform/Picture.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

// A part of a recognised text (a word or a single character) and its box.
// Boxes are normalised to the picture (0…1) with the origin at the
// bottom-left corner, y upward.
struct RecognisedPiece {
    int location = 0; // UTF-16 range within the text
    int length = 0;
    Rect box;
    bool operator==(const RecognisedPiece&) const = default;
};

// One candidate reading of a line or block of text.
struct RecognisedText {
    std::u16string string;
    double confidence = 0; // 0…1
    std::vector<RecognisedPiece> pieces;

    // The box around the pieces that share code units with the range
    // (location, length); absent when the range lies outside the text or
    // touches no piece.
    std::optional<Rect> boundingBox(int location, int length) const {
        if (location < 0 || length <= 0 || location + length > int(string.size()))
            return std::nullopt;
        std::optional<Rect> out;
        for (const auto& p : pieces) {
            if (p.length <= 0 || p.location + p.length <= location ||
                location + length <= p.location)
                continue;
            if (!out) {
                out = p.box;
            } else {
                double x0 = std::min(out->minX(), p.box.minX());
                double y0 = std::min(out->minY(), p.box.minY());
                double x1 = std::max(out->maxX(), p.box.maxX());
                double y1 = std::max(out->maxY(), p.box.maxY());
                out = Rect{x0, y0, x1 - x0, y1 - y0};
            }
        }
        return out;
    }

    bool operator==(const RecognisedText&) const = default;
};

// One recognised region: its candidate readings, best first (may be empty).
struct Observation {
    std::vector<RecognisedText> candidates;
};

struct RecognitionRequest {
    bool accurate = true; // the slower, more accurate level
    std::vector<std::string> languages{"en-US"};
    bool languageCorrection = true;
};

class Recognition {
public:
    virtual ~Recognition() = default;
    // The observations in the picture, in reading order; absent on failure.
    virtual std::optional<std::vector<Observation>>
    recognise(const Picture& picture, const RecognitionRequest& request) = 0;
};

} // namespace tesk::platform
