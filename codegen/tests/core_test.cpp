#include <gtest/gtest.h>

#include "codegen/core.hpp"
#include "codegen/operator_table.hpp"

namespace kv::codegen {
namespace {

TEST(OperatorTable, NamesAndCounts) {
    EXPECT_EQ(operator_name(58), "ASG");
    EXPECT_EQ(operator_row(58).op_class, -1);
    EXPECT_EQ(operator_row(58).operands, 2);
}

}  // namespace
}  // namespace kv::codegen
