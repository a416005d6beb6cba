// The scan sets of the pointer and ARP peepholes: what each kind of tagged
// line does to the search that starts at a one-word step ('M') or at an
// indirect line ('U', 'W', 'u') looking for a step to cancel or fold. Kinds
// not listed stop the search.
#pragma once

#include <array>
#include <string_view>

namespace kv::codegen {

// r is the register ARP selects at the line where the search starts; the
// flag is true while ARP still selects r.
enum class StepScan {
    Pass,                 // passed
    SetFlagByDigit,       // passed; the flag becomes (digit == r)
    StopIfMine,           // stops when the line names r
    StopWhileFlag,        // stops while the flag is true
    StopWhileFlagOrMine,  // stops while the flag is true or when it names r
    CallStopsUnlessAR6or7,  // stops unless r is AR6 or AR7; then the flag is false
    HelperStopsForAR1,      // stops when r is AR1; then the flag is false
    StepWhileFlag,        // a step: the partner while the flag is true, else passed
};

struct StepScanRow {
    char tag;
    StepScan action;
};

inline constexpr std::array<StepScanRow, 12> kStepScan = {{
    {'\t', StepScan::Pass},
    {'G', StepScan::Pass},
    {'R', StepScan::SetFlagByDigit},
    {'K', StepScan::StopIfMine},
    {'U', StepScan::StopWhileFlag},
    {'n', StepScan::StopWhileFlag},
    {'W', StepScan::StopWhileFlagOrMine},
    {'u', StepScan::StopWhileFlagOrMine},
    {'F', StepScan::CallStopsUnlessAR6or7},
    {'c', StepScan::CallStopsUnlessAR6or7},
    {'f', StepScan::HelperStopsForAR1},
    {'M', StepScan::StepWhileFlag},
}};

// Lines passed on the way to an 'R' line that is folded into an indirect
// line (labels without references are passed too), and the lines that may
// stand between two 'R' lines when the first one is dropped.
inline constexpr std::string_view kArpFoldPasses = "\tGK";
inline constexpr std::string_view kArpRepeatPasses = "\tGK";

}  // namespace kv::codegen
