/*
 * Checks that the cursor skips the program name, hands out the rest in order and then keeps
 * reporting the end.
 */
#include "common/arg_cursor.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ArgCursor, TakesArgumentsAfterTheProgramNameInOrder) {
    std::vector<std::string> args{"prog", "-o", "", "a.src"};
    kv::ArgCursor cursor(args);
    EXPECT_FALSE(cursor.at_end());
    EXPECT_EQ(cursor.next_arg(), "-o");
    EXPECT_EQ(cursor.next_arg(), "");  // an empty argument is still an argument
    EXPECT_EQ(cursor.next_arg(), "a.src");
    EXPECT_TRUE(cursor.at_end());
    EXPECT_EQ(cursor.next_arg(), std::nullopt);
    EXPECT_EQ(cursor.next_arg(), std::nullopt);  // stays at the end
}

TEST(ArgCursor, NothingBehindTheProgramNameOrNoNameAtAll) {
    std::vector<std::string> only_name{"prog"};
    kv::ArgCursor a(only_name);
    EXPECT_TRUE(a.at_end());
    EXPECT_EQ(a.next_arg(), std::nullopt);

    // Here even the program name is missing, so skipping it must not run past the end of the
    // vector.
    std::vector<std::string> none;
    kv::ArgCursor b(none);
    EXPECT_EQ(b.next_arg(), std::nullopt);
}

TEST(ArgCursor, NeverReadsTheEnvironment) {
    ::setenv("C_OPTION", "-g", 1);
    ::setenv("Q4700_C_OPTION", "-k", 1);
    // Both variables hold option text, so a cursor that mixed them in would return something
    // besides x.
    std::vector<std::string> args{"prog", "x"};
    kv::ArgCursor cursor(args);
    EXPECT_EQ(cursor.next_arg(), "x");
    EXPECT_EQ(cursor.next_arg(), std::nullopt);
    ::unsetenv("C_OPTION");
    ::unsetenv("Q4700_C_OPTION");
}

}  // namespace
