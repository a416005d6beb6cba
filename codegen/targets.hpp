// One row of facts per target generation; emitters consult the row instead
// of testing the target themselves.
#pragma once

#include <string_view>

#include "codegen/post/post.hpp"

namespace kv::codegen {

struct TargetFacts {
    Target target;
    std::string_view header_directive;  // written after the command line
    bool ar0_saved_before_return;       // entry: SAR AR0 before POPD, exit: PSHD before LAR AR0
    bool delay_slots;                   // delayed branches outside full-debug mode
    bool silicon_bug_switch;            // -x is kept
    bool immediate_store;               // SPLK and the high-half add through TMP
    bool accb;                          // the accumulator buffer
    bool brcr_register_variable;        // BRCR holds a register variable
};

inline constexpr TargetFacts kTargetFacts[] = {
    // target        header         70-order delay  -x     SPLK   ACCB   BRCR
    {Target::V45, "", false, false, false, false, false, false},
    {Target::V4xx, "\t.port\n", false, false, false, true, false, false},
    {Target::V70, "\t.mmregs\n", true, true, true, true, true, true},
};

constexpr const TargetFacts& target_facts(Target t) {
    for (const auto& row : kTargetFacts)
        if (row.target == t) return row;
    return kTargetFacts[0];
}

}  // namespace kv::codegen
