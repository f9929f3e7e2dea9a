/*
 * Handlers and hot key registrations live in separate maps that meet only in press(). One matching
 * registration is enough for a press to count, and then the installed handlers run without being
 * told which key it was. Refusals are checked only while registering, so refusing a combination
 * that is already active leaves it working.
 */
#pragma once
// Hot keys for tests: records what is registered, can refuse a combination
// (as when another application holds it) and presses keys.

#include "platform/Hotkeys.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tesk::platform::sim {

class SimHotkeys final : public Hotkeys {
public:
    struct Registered {
        std::uint32_t key = 0;
        std::uint32_t mods = 0;
        std::uint32_t signature = 0;
        std::uint32_t id = 0;
        bool operator==(const Registered&) const = default;
    };

    Handler installHandler(std::function<void()> onPress) override {
        Handler h = next_++;
        handlers_[h] = std::move(onPress);
        return h;
    }
    void removeHandler(Handler handler) override { handlers_.erase(handler); }

    std::optional<Registration> registerHotkey(std::uint32_t key, std::uint32_t mods,
                                               std::uint32_t signature, std::uint32_t id) override {
        // Counted before the refusal check, so attempts() includes refused tries.
        ++attempts_;
        if (refused_.count({key, mods})) return std::nullopt;
        Registration r = next_++;
        // The same combination can be registered twice; each registration has its own token and is
        // removed on its own.
        active_[r] = Registered{key, mods, signature, id};
        return r;
    }
    void unregisterHotkey(Registration registration) override { active_.erase(registration); }

    // Test controls.
    // Another application holds (or lets go of) this combination.
    void refuse(std::uint32_t key, std::uint32_t mods, bool held = true) {
        if (held)
            refused_.insert({key, mods});
        else
            refused_.erase({key, mods});
    }
    // The user presses a combination; true when it reached a handler.
    bool press(std::uint32_t key, std::uint32_t mods) {
        bool registered = false;
        for (auto& [r, reg] : active_)
            if (reg.key == key && reg.mods == mods) registered = true;
        if (!registered || handlers_.empty()) return false;
        // The copy lets a handler install or remove handlers during the press. One removed by an
        // earlier handler still runs this time.
        auto handlers = handlers_;
        for (auto& [h, onPress] : handlers)
            onPress();
        return true;
    }
    std::vector<Registered> active() const {
        std::vector<Registered> out;
        for (auto& [r, reg] : active_)
            out.push_back(reg);
        return out;
    }
    std::size_t handlerCount() const { return handlers_.size(); }
    std::size_t attempts() const { return attempts_; }

private:
    std::map<Handler, std::function<void()>> handlers_;
    std::map<Registration, Registered> active_;
    std::set<std::pair<std::uint32_t, std::uint32_t>> refused_;
    // Shared by handlers and registrations, so their tokens do not collide; 0 is not used as a
    // first token.
    std::uint64_t next_ = 1;
    std::size_t attempts_ = 0;
};

} // namespace tesk::platform::sim
