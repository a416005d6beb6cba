// The module's resources: the registry scripts of the classes, the type
// library, the project name and the version data.
#pragma once

#include <cstdint>
#include <span>

#include "idehook/platform/typelib.hpp"

namespace kvidehook {

struct VersionData {
    std::uint16_t file_version[4];
    const char* file_name;
};

std::span<const kvplat::Resource> module_resources();

}  // namespace kvidehook
