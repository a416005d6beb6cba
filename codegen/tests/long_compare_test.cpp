// The long-compare machine's table walked on operand classes alone: every
// pair of operands that can be compared reaches the subtraction (left in
// ACC, right in P or ACCB) within the step limit, with the relation
// reversed once per exchange; pairs that cannot occur stop at once.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "codegen/long_ops.hpp"

namespace kv::codegen {
namespace {

constexpr int kAcc = 0, kP = 1, kCon = 2, kMem = 3, kAccb = 4;
using S = LongCmpStep;

struct Walk {
    std::vector<S> steps;
    int left = -1, right = -1;  // classes at the end
    int swaps = 0;
};

// What each step does to the classes of the two operands.
Walk walk(int l, int r) {
    Walk w;
    for (int i = 0; i < kLongCmpMaxSteps + 1; ++i) {
        S s = long_cmp_step(l, r);
        w.steps.push_back(s);
        if (s == S::Done || s == S::Error) break;
        switch (s) {
            case S::Swap: std::swap(l, r); ++w.swaps; break;
            case S::PRight: r = kP; break;
            case S::AccLeft: l = kAcc; break;
            case S::AccRight: r = kAcc; break;
            case S::SpillRight: r = kMem; break;
            default: break;
        }
    }
    w.left = l;
    w.right = r;
    return w;
}

TEST(LongCompare, EveryPairOfDifferentPlacesReachesTheSubtraction) {
    for (int l = 0; l < kLongCmpClasses; ++l) {
        for (int r = 0; r < kLongCmpClasses; ++r) {
            Walk w = walk(l, r);
            SCOPED_TRACE(testing::Message() << "left " << l << ", right " << r);
            if (l == r && l != kMem) {
                // Two values in one register, or two constants: no such pair.
                ASSERT_EQ(w.steps.size(), 1u);
                EXPECT_EQ(w.steps[0], S::Error);
                continue;
            }
            ASSERT_EQ(w.steps.back(), S::Done);
            EXPECT_LE(static_cast<int>(w.steps.size()) - 1, kLongCmpMaxSteps);
            EXPECT_EQ(w.left, kAcc);
            EXPECT_TRUE(w.right == kP || w.right == kAccb);
        }
    }
}

TEST(LongCompare, PathsOfTheCommonPairs) {
    struct Row {
        int l, r;
        std::vector<S> steps;
        int swaps;
    };
    const Row rows[] = {
        // l < 5: the constant comes first, l into P, 5 into ACC.
        {kMem, kCon, {S::Swap, S::PRight, S::AccLeft, S::Done}, 1},
        // two variables: the right one into P, the left one into ACC.
        {kMem, kMem, {S::PRight, S::AccLeft, S::Done}, 0},
        // a value computed into ACC against a variable: P takes the variable.
        {kAcc, kMem, {S::PRight, S::Done}, 0},
        // a variable against a value in ACC: exchanged first.
        {kMem, kAcc, {S::Swap, S::PRight, S::Done}, 1},
        // a value in ACC against a constant: the value goes to the frame.
        {kAcc, kCon, {S::Swap, S::SpillRight, S::PRight, S::AccLeft, S::Done}, 1},
        // ACCB against a constant: the constant into ACC, then SBB.
        {kAccb, kCon, {S::AccRight, S::Swap, S::Done}, 1},
        {kP, kMem, {S::Swap, S::AccLeft, S::Done}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "left " << row.l << ", right " << row.r);
        Walk w = walk(row.l, row.r);
        EXPECT_EQ(w.steps, row.steps);
        EXPECT_EQ(w.swaps, row.swaps);
    }
}

TEST(LongCompare, ClassesOutsideTheTableAreErrors) {
    EXPECT_EQ(long_cmp_step(-1, kMem), S::Error);
    EXPECT_EQ(long_cmp_step(kMem, kLongCmpClasses), S::Error);
}

}  // namespace
}  // namespace kv::codegen
