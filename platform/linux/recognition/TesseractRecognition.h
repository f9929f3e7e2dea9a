#pragma once
// Text recognition with Tesseract 5: its LSTM engine with the English model
// that Debian's tesseract-ocr-eng installs. One engine, loaded on first use
// (on the thread that asks, which is a background one) and used under a
// lock, so the model is read once and recognitions run one at a time.
//
// Each recognised line is one observation with one candidate: the line's
// words joined by single spaces, a piece (with its box) per word, and the
// line's confidence scaled to 0…1.
//
// Tesseract runs its OpenMP parts on as many threads as the machine has
// unless OMP_THREAD_LIMIT=1 was in the environment when the process started;
// on a busy desktop that makes recognition several times slower, so the
// program makes sure of it at start (see app/linux).

#include "platform/Recognition.h"

#include <memory>
#include <mutex>
#include <string>

namespace tesk::platform::linuxdesktop {

class TesseractRecognition final : public Recognition {
public:
    // `dataPath` is the folder holding eng.traineddata; empty for the one
    // Tesseract was built to look in (or TESSDATA_PREFIX).
    explicit TesseractRecognition(std::string dataPath = {});
    ~TesseractRecognition() override;
    TesseractRecognition(const TesseractRecognition&) = delete;
    TesseractRecognition& operator=(const TesseractRecognition&) = delete;

    // Absent when the model cannot be loaded, the picture is empty, a
    // language other than English is asked for, or recognition fails.
    std::optional<std::vector<Observation>> recognise(const Picture& picture,
                                                      const RecognitionRequest& request) override;

    struct Engine;

private:
    std::mutex mutex_;
    std::string dataPath_;
    std::unique_ptr<Engine> engine_;
    bool failed_ = false; // the model could not be loaded; not tried again
};

} // namespace tesk::platform::linuxdesktop
