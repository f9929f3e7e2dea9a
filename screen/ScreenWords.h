#pragma once
// Words from window pictures: for applications that expose little text to
// accessibility, a picture of the focused window is taken in the background,
// text recognition runs over it, and the recognised English becomes Found
// records like the scanner's. The tick always gets the latest finished result
// at once.

#include "language/Glossary.h"
#include "platform/Capture.h"
#include "platform/Displays.h"
#include "platform/InputMonitor.h"
#include "platform/Loop.h"
#include "platform/Recognition.h"
#include "screen/Found.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tesk {

class ScreenWords {
public:
    static constexpr int thinTexts = 5;            // texts that count as a thin read
    static constexpr int thinReadsBefore = 7;      // more than this many in a row
    static constexpr double quietAfterInput = 0.4; // seconds
    static constexpr double dirtyInterval = 0.8;   // seconds
    static constexpr double refreshInterval = 5.0; // seconds
    static constexpr double fallbackScale = 2.0;
    static constexpr double maxFrameDistance = 40; // points, exclusive
    static constexpr double minConfidence = 0.3;   // exclusive

    ScreenWords(platform::Loop& loop, platform::Capture& capture,
                platform::Recognition& recognition, platform::Displays& displays,
                platform::InputMonitor& input);
    ~ScreenWords();
    ScreenWords(const ScreenWords&) = delete;
    ScreenWords& operator=(const ScreenWords&) = delete;

    // Counts thin reads of `app` (from the scanner's texts counter).
    void note(const std::string& app, int texts);
    // The cached words for this window; may start a background read.
    std::vector<Found> words(const std::string& app, std::int32_t pid, platform::Rect window,
                             Glossary& glossary);

    // The window key: app "@" x "," y "," width "," height, integers
    // truncated toward zero; absent when the frame is not usable.
    static std::optional<std::string> windowKey(const std::string& app, platform::Rect window);

    // Recognised texts to Found records on the window (public for tests).
    static std::vector<Found> words(const std::vector<platform::RecognisedText>& texts,
                                    platform::Rect window, Glossary& glossary);

    std::set<std::string> apps;
    std::map<std::string, int> thin;
    std::vector<Found> found;
    std::string foundFor;
    bool busy = false;
    bool dirty = true;
    double lastReadAt = 0;
    double movedAt = 0;
    std::optional<platform::MonitorId> monitor;
    std::function<void()> onRead;

private:
    void read(std::int32_t pid, platform::Rect window, std::string key, Glossary& glossary,
              double scale, double readMovedAt);
    // Capture and recognition; runs off the main thread and touches no field.
    static std::optional<std::vector<platform::RecognisedText>>
    lines(platform::Capture& capture, platform::Recognition& recognition, std::int32_t pid,
          platform::Rect window, double scale);

    platform::Loop& loop_;
    platform::Capture& capture_;
    platform::Recognition& recognition_;
    platform::Displays& displays_;
    platform::InputMonitor& input_;
    // Held weakly by work handed out, which does nothing once it is gone.
    std::shared_ptr<ScreenWords*> life_;
};

} // namespace tesk
