// Memory-mapped register names that .mmregs defines, by processor version.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kvasm {

// Lists the memory-mapped register names and their values by processor version code, and picks the
// list through mmregs_for. The lists are compile-time constants, so the returned span stays valid
// for the whole run.
struct MmReg {
    std::string_view name;
    std::uint16_t value;
};

inline constexpr MmReg kMmRegs40[] = {
    {"drr", 0}, {"dxr", 1}, {"tim", 2}, {"prd", 3}, {"imr", 4}, {"greg", 5},
};

inline constexpr MmReg kMmRegs49[] = {
    {"imr", 4}, {"greg", 5}, {"ifr", 6},
};

// Some values carry two names, such as trcv and bdrr at 48, so a value does not identify one name.
inline constexpr MmReg kMmRegs70[] = {
    {"imr", 4},    {"greg", 5},   {"ifr", 6},    {"pmst", 7},   {"rptc", 8},   {"brcr", 9},
    {"pasr", 10},  {"paer", 11},  {"treg0", 12}, {"treg1", 13}, {"treg2", 14}, {"dbmr", 15},
    {"indx", 24},  {"arcr", 25},  {"cbsr1", 26}, {"cber1", 27}, {"cbsr2", 28}, {"cber2", 29},
    {"cbcr", 30},  {"bmar", 31},  {"drr", 32},   {"dxr", 33},   {"spc", 34},   {"tim", 36},
    {"prd", 37},   {"tcr", 38},   {"pdwsr", 40}, {"iowsr", 41}, {"cwsr", 42},  {"trcv", 48},
    {"bdrr", 48},  {"tdxr", 49},  {"bdxr", 49},  {"tspc", 50},  {"bspc", 50},  {"tcsr", 51},
    {"trta", 52},  {"trad", 53},  {"spce", 51},  {"axr", 52},   {"bkx", 53},   {"arr", 54},
    {"bkr", 55},   {"hpic", 1280},
};

// The names for a version code (40 and 45 share a list).
inline std::span<const MmReg> mmregs_for(int code) {
    switch (code) {
    case 40: case 45: return kMmRegs40;
    case 49: return kMmRegs49;
    case 70: return kMmRegs70;
    // Other codes get an empty span, so a loop over it defines nothing.
    default: return {};
    }
}

}  // namespace kvasm
