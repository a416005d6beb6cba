// Type libraries and module resources of the stand-in. A type library is a
// table (library, interfaces with their members, classes); registering one
// writes the keys that lead a client from the library and its interfaces
// to the module that carries it. A module's resources are a table of
// typed, numbered entries.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "idehook/platform/com.hpp"

namespace kvplat {

enum class ParamType { Bool, Short, Long, Text };
enum class ParamDir { In, Out, Retval };

struct ParamInfo {
    const char* name;
    ParamType type;
    ParamDir dir;
};

enum class MemberKind { PropertyGet, Method };

struct MemberInfo {
    DISPID id;
    const char* name;
    MemberKind kind;
    std::span<const ParamInfo> params;
    const char* help;
};

struct InterfaceInfo {
    const char* name;
    GUID iid;
    const char* help;
    bool dual;
    const char* base;  // name of the interface it derives from
    std::span<const MemberInfo> members;
};

struct ClassInfo {
    const char* name;
    GUID clsid;
    const char* help;
    bool creatable;
    const char* default_interface;
};

struct TypeLibrary {
    const char* name;
    GUID libid;
    std::uint16_t major, minor;
    const char* help;
    const char* imports;
    std::span<const InterfaceInfo> interfaces;
    std::span<const ClassInfo> classes;
};

// The member of that name (compared without regard to case), else null.
const MemberInfo* find_member(const InterfaceInfo& itf, std::string_view name);
const MemberInfo* find_member(const InterfaceInfo& itf, DISPID id);

// Writes HKCR\TypeLib\{LIBID}\MAJOR.MINOR (the help string) with its
// subkey 0\win32 (the module path), and for each interface
// HKCR\Interface\{IID} (its name) with the subkey TypeLib ({LIBID}, value
// "Version" MAJOR.MINOR).
HRESULT register_type_library(const TypeLibrary& lib, std::string_view module_path);

struct Resource {
    const char* type;  // "REGISTRY", "TYPELIB", "STRING", "VERSION"
    int id;
    int language;
    std::string_view text;  // a script, a string
    const void* object;     // a table (type library, version data)
};

const Resource* find_resource(std::span<const Resource> table, std::string_view type, int id);

}  // namespace kvplat
