#pragma once
// The platform table: every seam the application controller and its parts
// reach the desktop through, filled once by a desktop back-end (or by the
// simulated desktop in tests) and handed to the controller.

#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Capture.h"
#include "platform/Displays.h"
#include "platform/Fonts.h"
#include "platform/Hotkeys.h"
#include "platform/InputMonitor.h"
#include "platform/Loop.h"
#include "platform/Notifications.h"
#include "platform/OverlayWindows.h"
#include "platform/Pointer.h"
#include "platform/Process.h"
#include "platform/Recognition.h"
#include "platform/Settings.h"
#include "platform/StatusBar.h"
#include "platform/SystemShortcuts.h"
#include "platform/WebView.h"
#include "platform/Workspace.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tesk::platform {

struct AppPlatform {
    Loop& loop;
    Settings& settings;
    Application& application;
    StatusBar& statusBar;
    WebHost& web;
    Notifications& notifications;
    Workspace& workspace;
    Process& process;
    Accessibility& accessibility;
    Capture& capture;
    Recognition& recognition;
    InputMonitor& input;
    Displays& displays;
    OverlayWindows& overlayWindows;
    Pointer& pointer;
    const Fonts& fonts;
    Hotkeys& hotkeys;
    const SystemShortcuts& systemShortcuts;
    // The shared log (one line, without its newline).
    std::function<void(const std::string&)> log;
    // A resource file or folder by name ("web", "tesk-mac-paused.png").
    std::function<std::optional<std::filesystem::path>(const std::string&)> findResource;
};

} // namespace tesk::platform
