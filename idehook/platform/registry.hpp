// The registry of the stand-in: two hives of keys with string values, kept
// in the text file that KVIDEHOOK_REGISTRY names. Every operation reads the
// file afresh; a change writes a temporary beside it and renames it over
// the file. Without the variable every open fails. Key and value names are
// compared without regard to ASCII case; a key keeps the spelling it was
// created with. A key may carry a read-only mark: it then opens for reading
// only, and neither it, its values nor its subkeys can be changed or deleted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "idehook/platform/com.hpp"

namespace kvplat::reg {

// System error numbers the registry answers.
inline constexpr LONG kSuccess = 0;
inline constexpr LONG kFileNotFound = 2;
inline constexpr LONG kAccessDenied = 5;
inline constexpr LONG kWriteFault = 29;
inline constexpr LONG kInvalidParameter = 87;
inline constexpr LONG kBadDb = 1009;
inline constexpr LONG kKeyDeleted = 1018;

enum class Root { LocalMachine, ClassesRoot };

// An open key: its hive, the names of the path below the hive, and whether
// it was opened for changes. It names the key; the store is read on use.
struct Key {
    Root root = Root::LocalMachine;
    std::vector<std::string> path;
    bool write = false;
};

// Splits "HKLM\a\b" (or HKCR, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT) into
// hive and names; false for an unknown hive or an empty name inside.
bool parse_key_name(std::string_view text, Root& root, std::vector<std::string>& path);
// "HKLM\a\b" for a key.
std::string key_name(Root root, const std::vector<std::string>& path);

// Opens an existing key; write asks for all access.
LONG open_key(Root root, const std::vector<std::string>& path, bool write, Key& out);
// Opens a key for all access, creating it and any missing key above it.
LONG create_key(Root root, const std::vector<std::string>& path, Key& out);
// A string value; the empty name is the key's default value.
LONG set_value(const Key& key, std::string_view name, std::string_view value);
LONG query_value(const Key& key, std::string_view name, std::string& out);
LONG delete_value(const Key& key, std::string_view name);
// Deletes the subkey of key named `name` with everything below it.
LONG delete_tree(const Key& key, std::string_view name);
// Sets the read-only mark on an existing key.
LONG mark_read_only(Root root, const std::vector<std::string>& path);
// Lists the key and everything below it, one key a line ("HKLM\a\b",
// " (read-only)" when marked), each value on an indented line after its key
// ("  @=[text]" for the default value, "  NAME=[text]" for the others).
LONG dump(Root root, const std::vector<std::string>& path, std::string& out);

}  // namespace kvplat::reg
