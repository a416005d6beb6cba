// The type library the module carries: the library, IBuildTool and the
// classes.
#pragma once

#include "idehook/platform/typelib.hpp"

namespace kvidehook {

const kvplat::TypeLibrary& type_library();

}  // namespace kvidehook
