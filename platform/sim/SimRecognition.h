#pragma once
// Text recognition on the simulated desktop: answers every picture with the
// observations the test scripted, or fails; records the requests.

#include "platform/Recognition.h"

namespace tesk::platform::sim {

class SimRecognition final : public Recognition {
public:
    std::optional<std::vector<Observation>> recognise(const Picture& picture,
                                                      const RecognitionRequest& request) override {
        calls_.push_back({picture.width, picture.height, request});
        return result_;
    }

    // Test controls: the next answers (absent: recognition fails).
    void setResult(std::optional<std::vector<Observation>> result) { result_ = std::move(result); }

    // Inspection.
    struct Call {
        int width = 0;
        int height = 0;
        RecognitionRequest request;
    };
    const std::vector<Call>& calls() const { return calls_; }

private:
    std::optional<std::vector<Observation>> result_ = std::vector<Observation>{};
    std::vector<Call> calls_;
};

} // namespace tesk::platform::sim
