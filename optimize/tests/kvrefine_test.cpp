// Unit tables for the pure cores of kvrefine.
#include <gtest/gtest.h>

#include "optimize/fold.hpp"
#include "optimize/options.hpp"

using namespace kv::refine;
using namespace kv::icode;
