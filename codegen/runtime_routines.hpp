// The run-time routines whose calls leave a function's return address on
// the hardware stack, sorted by byte value (searched by binary search).
#pragma once

#include <array>
#include <string_view>

namespace kv::codegen {

// Holds a fixed table of assembly-level routine names, built at compile time, against which a call
// target can be looked up. The order is that of the bytes, not of numbers or a dictionary: '$'
// comes before letters, and '_' after capitals but before small letters, so "__inport10" to
// "__inport15" stand between "__inport1" and "__inport2", and "_f$$error" precedes "_fabs". A name
// in the wrong place can make a binary search miss it or others. The stated size must change with
// the list: too many names fail to compile, while too few leave empty entries at the end, which
// break the order.
inline constexpr std::array<std::string_view, 158> kKnownRuntimeRoutines = {
    "F$$ADD", "F$$COMPARE", "F$$DECR", "F$$DIV", "F$$EQ", "F$$FTOI", "F$$FTOL", "F$$FTOU",
    "F$$GE", "F$$GT", "F$$INCR", "F$$ITOF", "F$$LE", "F$$LT", "F$$LTOF", "F$$MUL",
    "F$$NE", "F$$NEG", "F$$SUB", "F$$ULTOF", "F$$UTOF", "F$$ZERO",
    "I$$DIV", "I$$MOD", "I$$UDIV", "I$$UMOD",
    "L$$DIVS", "L$$DIVU", "L$$MODS", "L$$MODU", "L$$MPY", "L$$SL", "L$$SRS", "L$$SRU",
    "__in_port", "__inport0", "__inport1", "__inport10", "__inport11", "__inport12",
    "__inport13", "__inport14", "__inport15", "__inport2", "__inport3", "__inport4",
    "__inport5", "__inport6", "__inport7", "__inport8", "__inport9",
    "__out_port", "__outport0", "__outport1", "__outport10", "__outport11", "__outport12",
    "__outport13", "__outport14", "__outport15", "__outport2", "__outport3", "__outport4",
    "__outport5", "__outport6", "__outport7", "__outport8", "__outport9",
    "_abort", "_abs", "_acos", "_asin", "_atan", "_atan2", "_atexit", "_atof", "_atoi",
    "_atol", "_bsearch", "_calloc", "_ceil", "_cos", "_cosh", "_difftime", "_div", "_ecvt",
    "_errno", "_exit", "_exp", "_f$$error", "_fabs", "_fcvt", "_floor", "_fmod", "_free",
    "_frexp", "_gmtime", "_isalnum", "_isalpha", "_isascii", "_iscntrl", "_isdigit",
    "_isgraph", "_islower", "_isprint", "_ispunct", "_isspace", "_isupper", "_isxdigit",
    "_labs", "_ldexp", "_ldiv", "_localtime", "_log", "_log10", "_ltoa", "_malloc",
    "_memchr", "_memcmp", "_memcpy", "_memmove", "_memset", "_minit", "_mktime", "_modf",
    "_pow", "_rand", "_realloc", "_sin", "_sinh", "_sqrt", "_srand", "_strcat", "_strchr",
    "_strcmp", "_strcoll", "_strcpy", "_strcspn", "_strerror", "_strlen", "_strncat",
    "_strncmp", "_strncpy", "_strpbrk", "_strrchr", "_strspn", "_strstr", "_strtod",
    "_strtok", "_strtol", "_strtoul", "_strxfrm", "_tan", "_tanh", "_time", "_toascii",
    "_tolower", "_toupper",
};

}  // namespace kv::codegen
