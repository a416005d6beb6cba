// The pragma table: a row's 1-based number is its pragma id.
#pragma once

#include <array>
#include <string_view>

namespace kv::parse {

enum class PragmaCheck {
    None,
    NewFileName,   // an identifier, at file level, not yet declared
    NewLevelName,  // an identifier not yet declared at this level
    Identifier,
    IntConstant,
    PowerOfTwo,
    StringLiteral,
};

struct PragmaRow {
    std::string_view name;
    int kind;      // 1: waits for the symbol its first argument names; 2: stands alone
    bool enabled;
    bool written;  // written behind its symbol's record
    int min_args;  // -1: no limit
    int max_args;
    std::array<PragmaCheck, 10> checks;
};

using PC = PragmaCheck;

inline constexpr std::array<PragmaRow, 28> kPragmaTable = {{
    {"DATA_ALIGN", 1, false, false, 2, 2, {PC::NewFileName, PC::PowerOfTwo}},
    {"DATA_SECTION", 1, true, true, 2, 2, {PC::NewFileName, PC::StringLiteral}},
    {"FUNC_NEVER_RETURNS", 1, true, true, 1, 1, {PC::NewFileName}},
    {"FUNC_CANNOT_INLINE", 1, true, true, 1, 1, {PC::NewFileName}},
    {"FUNC_NO_GLOBAL_ASG", 1, true, true, 1, 1, {PC::NewFileName}},
    {"FUNC_NO_IND_ASG", 1, true, true, 1, 1, {PC::NewFileName}},
    {"FUNC_IS_PURE", 1, true, true, 1, 1, {PC::NewFileName}},
    {"FUNC_IS_SYSTEM", 1, true, true, 1, 1, {PC::NewFileName}},
    {"NO_INTERRUPT", 1, false, true, 1, 1, {PC::NewFileName}},
    {"NEAR", 1, false, false, 1, 1, {PC::NewLevelName}},
    {"FAR", 1, false, false, 1, 1, {PC::NewLevelName}},
    {"INTERRUPT", 1, true, true, 1, 2, {PC::NewFileName, PC::Identifier}},
    {"PORT", 1, false, true, 2, 2, {PC::NewLevelName, PC::Identifier}},
    {"INLINE", 1, false, false, 1, 1, {PC::NewFileName}},
    {"OVLY_INDIRECT", 2, false, true, -1, -1, {PC::Identifier}},
    {"NO_OVLY", 1, false, true, 1, 1, {PC::NewFileName}},
    {"FUNC_NOT_IND_CALLED", 1, false, true, 1, 1, {PC::NewFileName}},
    {"SHARED", 1, false, false, 1, 1, {PC::NewFileName}},
    {"SHAREDPP", 1, false, false, 1, 1, {PC::NewFileName}},
    {"DUAL_STATE", 1, false, true, 1, 1, {PC::NewFileName}},
    {"TASK", 1, false, true, 1, 1, {PC::NewFileName}},
    {"OVLY_IND_CALLS", 2, false, true, 1, -1, {PC::NewFileName, PC::Identifier}},
    {"FUNC_EXT_CALLED", 1, true, true, 1, 1, {PC::NewFileName}},
    {"REENTRANT", 1, false, false, 1, 1, {PC::NewFileName}},
    {"CALLS", 2, false, true, 2, 2, {PC::NewFileName, PC::Identifier}},
    {"SWI_ALIAS", 1, false, true, 2, 2, {PC::NewFileName, PC::IntConstant}},
    {"CODE_SECTION", 1, true, true, 2, 2, {PC::NewFileName, PC::StringLiteral}},
    {"TRAP", 1, false, true, 2, 2, {PC::NewFileName, PC::IntConstant}},
}};

// Attribute bits that a pragma gives its symbol (pragma id, scqual bit).
struct PragmaQualifier {
    int id;
    unsigned bit;
};
inline constexpr std::array<PragmaQualifier, 9> kPragmaQualifiers = {{
    {10, 0x1}, {11, 0x2}, {12, 0x20}, {13, 0x100}, {14, 0x4}, {18, 0x200}, {19, 0x400}, {24, 0x800}, {28, 0x40},
}};

}  // namespace kv::parse
