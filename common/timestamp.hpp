// The time stamp a program takes once at start.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace kv {

struct TimeStamp {
    std::int64_t seconds = 0;  // since 1970, for COFF file headers
    std::string text;          // local time in the C calendar form: "Mon Dec 14 09:05:07 2026\n"
};

TimeStamp take_time_stamp();

// The calendar text of a moment in local time: 24 characters and a newline,
// as the C library's 26-byte calendar buffer holds it.
std::string calendar_text(std::time_t moment);

}  // namespace kv
