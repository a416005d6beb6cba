/*
 * Looks up members and resources in tables by linear search, and writes a type library's keys
 * under HKCR one call at a time, returning the first error as an HRESULT with the keys already
 * written left in place.
 */
#include "idehook/platform/typelib.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "idehook/platform/registry.hpp"

namespace kvplat {

const MemberInfo* find_member(const InterfaceInfo& itf, std::string_view name) {
    for (const auto& m : itf.members)
        if (equal_nocase(m.name, name)) return &m;
    return nullptr;
}

const MemberInfo* find_member(const InterfaceInfo& itf, DISPID id) {
    for (const auto& m : itf.members)
        if (m.id == id) return &m;
    return nullptr;
}

namespace {

// create_key also opens a key that exists, so registering again overwrites the values.
LONG write_key(const std::vector<std::string>& path, std::string_view name, std::string_view value) {
    reg::Key key;
    if (LONG r = reg::create_key(reg::Root::ClassesRoot, path, key)) return r;
    return reg::set_value(key, name, value);
}

}  // namespace

HRESULT register_type_library(const TypeLibrary& lib, std::string_view module_path) {
    char version[16];
    // Both numbers print in hex: 1 and 10 give "1.a". The longest text, "ffff.ffff", needs 10
    // bytes with its terminator.
    std::snprintf(version, sizeof version, "%x.%x", lib.major, lib.minor);
    std::string libid = guid_text(lib.libid);
    std::vector<std::string> base{"TypeLib", libid, version};
    if (LONG r = write_key(base, "", lib.help)) return hresult_from_error(r);
    auto win32 = base;
    win32.insert(win32.end(), {"0", "win32"});
    if (LONG r = write_key(win32, "", module_path)) return hresult_from_error(r);
    for (const auto& itf : lib.interfaces) {
        std::vector<std::string> key{"Interface", guid_text(itf.iid)};
        if (LONG r = write_key(key, "", itf.name)) return hresult_from_error(r);
        key.push_back("TypeLib");
        if (LONG r = write_key(key, "", libid)) return hresult_from_error(r);
        if (LONG r = write_key(key, "Version", version)) return hresult_from_error(r);
    }
    return S_OK;
}

const Resource* find_resource(std::span<const Resource> table, std::string_view type, int id) {
    // The type is compared with regard to case, unlike the member names; the language is not
    // looked at, and the first match wins.
    for (const auto& r : table)
        if (r.id == id && type == r.type) return &r;
    return nullptr;
}

}  // namespace kvplat
