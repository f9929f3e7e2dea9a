#pragma once
// Today's date in the local time zone, as the real loops report it.

#include "platform/Loop.h"

#include <ctime>

namespace tesk::platform {

inline LocalDate localToday() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

} // namespace tesk::platform
