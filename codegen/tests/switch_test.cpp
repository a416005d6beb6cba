// The choice between a jump table and a compare chain: more than 6 cases,
// and at most 10 holes or at most a third of the range in holes.
#include <gtest/gtest.h>

#include "codegen/switch.hpp"

namespace kv::codegen {
namespace {

TEST(SwitchChoice, TableOrChainByCountAndHoles) {
    struct Row {
        long cases, range;
        bool table;
        const char* what;
    };
    const Row rows[] = {
        {7, 6, true, "7 cases 1..7"},
        {6, 5, false, "6 cases 1..6"},
        {6, 5, false, "6 cases -3..2"},
        {10, 9, true, "10 cases -5..4"},
        {10, 20, true, "10 cases over 0..20: 10 holes"},
        {10, 21, false, "10 cases over 0..21: 11 holes, above 21 / 3"},
        {10, 40, false, "10 cases over 0..40: 30 holes, above 10 and 13"},
        {40, 57, true, "40 cases over 57: 17 holes, not above 57 / 3 = 19"},
        {40, 61, false, "40 cases over 61: 21 holes, above 61 / 3 = 20"},
        {7, 17, true, "7 cases over 17: 10 holes"},
        {7, 18, false, "7 cases over 18: 11 holes, above 6"},
        {2, 1, false, "2 cases"},
    };
    for (const Row& r : rows) EXPECT_EQ(use_jump_table(r.cases, r.range), r.table) << r.what;
}

}  // namespace
}  // namespace kv::codegen
