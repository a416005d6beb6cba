// Row layouts of the tables every build tool carries.
#pragma once

#include <cstdint>

#include "idehook/platform/com.hpp"

namespace kvidehook {

// Flag types of option rows.
enum FlagType : int { kSwitch = 0, kNumber = 1, kText = 2, kTextList = 3, kQuotedText = 4, kQuotedTextList = 5 };
// Bit of OptionRow::flags: the row has a default value.
inline constexpr int kHasDefault = 2;

// One option flag; the terminating row has three null texts.
struct OptionRow {
    const char* prefix;
    const char* identifier;
    const char* generic_name;
    int flag_type;
    int scope;
    int flags;
    std::int32_t default_number;
    const char* default_text;
    std::int32_t min;
    std::int32_t max;
};

// Element types of the option page.
enum PropertyType : int {
    kEnd = 0,
    kEdit = 1,
    kLabel = 2,
    kCheckBox = 3,
    kChoiceGroup = 5,
    kChoice = 6,
    kChoiceGroupEnd = 7,
    kSection = 8,
};

// One element of the option page; the terminating row has type kEnd.
struct PageRow {
    int type;
    const char* description;
    const char* set_options;
    const char* clear_options;
    std::int32_t size;
    const char* text_a;
    const char* text_b;
    std::int32_t number_a;
    int scope;
    std::int32_t range_low;
    std::int32_t range_high;
};

// One kind of input file.
struct InputKindRow {
    const char* patterns;
    const char* description;
    const char* category;
    const char* extension_option;
};

// One pattern of output classification: a scan format applied from the
// line's start, matching when it fills `fields` conversions, or (format
// null) a plain substring test. `roles` names the target of each conversion
// in order: F file name, L line number, N a number that is not kept, M the
// message text.
// `rule` adds a condition: kNotSixthS, the row is skipped when the line's
// sixth character is 's'; kAnyCase, the substring test ignores ASCII case;
// kBothOrNone, the captures are kept only when the scan filled both the
// file name and the line number, else they go back to empty and 1.
struct ScanRow {
    enum Rule : int { kPlain = 0, kNotSixthS = 1, kAnyCase = 2, kBothOrNone = 3 };
    const char* format;
    int fields;
    const char* roles;
    kvplat::LONG kind;
    const char* contains;
    int rule = kPlain;
};

}  // namespace kvidehook
