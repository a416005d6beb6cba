/*
 * Turns a moment into fixed-layout local calendar text and reads the clock once per stamp, so that
 * the seconds and the text of a stamp agree.
 */
#include "common/timestamp.hpp"

#include <cstdio>

namespace kv {

std::string calendar_text(std::time_t moment) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // A moment without a calendar form still gives the usual 25 characters, with question marks
    // for the text.
    if (!localtime_r(&moment, &tm)) return std::string(24, '?') + "\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[tm.tm_wday % 7],
                  kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return buf;
}

TimeStamp take_time_stamp() {
    std::time_t now = std::time(nullptr);
    return TimeStamp{static_cast<std::int64_t>(now), calendar_text(now)};
}

}  // namespace kv
