#include <gtest/gtest.h>

#include "link/context.hpp"
#include "link/scanner.hpp"

namespace {

TEST(Placeholder, Builds) { SUCCEED(); }

}  // namespace
