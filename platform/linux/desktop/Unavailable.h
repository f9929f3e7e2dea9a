#pragma once
// Stand-ins for what this desktop does not offer yet. Each says so through
// its seam: no picture access (and asking changes nothing), no text
// recognition, input monitors that never report (an X server without
// XInput 2). None pretends to work.

#include "platform/Capture.h"
#include "platform/InputMonitor.h"
#include "platform/Recognition.h"

namespace tesk::platform::linuxdesktop {

class NoCapture final : public Capture {
public:
    bool supported() const override { return false; }
    bool preflight() const override { return false; }
    void requestAccess() override {}
    std::optional<ShareableContent> shareableContent(bool, bool) override { return std::nullopt; }
    std::shared_ptr<const Picture> captureWindow(std::uint32_t, int, int) override {
        return nullptr;
    }
    std::shared_ptr<const Picture> captureDisplay(std::uint32_t, const std::vector<std::int32_t>&,
                                                  int, int) override {
        return nullptr;
    }
};

class NoRecognition final : public Recognition {
public:
    std::optional<std::vector<Observation>> recognise(const Picture&,
                                                      const RecognitionRequest&) override {
        return std::nullopt;
    }
};

class NoInputMonitor final : public InputMonitor {
public:
    MonitorId addGlobal(unsigned, std::function<void(InputKind)>) override { return ++last_; }
    void remove(MonitorId) override {}

private:
    MonitorId last_ = 0;
};

} // namespace tesk::platform::linuxdesktop
