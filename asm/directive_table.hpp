// Directive names and their codes, in the order they enter the reserved-word
// table, and the built-in $-functions with their operand classes.
#pragma once

#include <string_view>

namespace kvasm {

// Directive codes handled by this assembler.
enum Dir : int {
    // kDirectiveNames repeats these values as plain numbers, so a code changed here must be
    // changed there as well. Handlers that serve several directives, such as h_byte and
    // h_debug_function, compare against these names to tell them apart. The values have gaps (13,
    // 15, 81, 82 and 86 to 92), so they cannot be counted through as a dense range.
    D_MMREGS = 1, D_VERSION = 2, D_ALIGN = 3, D_EVEN = 4, D_SPACE = 5, D_BES = 6,
    D_BYTE = 7, D_WORD = 8, D_LONG = 9, D_BLONG = 10, D_FIELD = 11, D_FLOAT = 12,
    D_BFLOAT = 14, D_DOUBLE = 16, D_BDOUBLE = 17, D_STRING = 18, D_TEXT = 19,
    D_DATA = 20, D_SECT = 21, D_BSS = 22, D_ASECT = 23, D_LABEL = 24, D_STRUCT = 25,
    D_ENDSTRUCT = 26, D_TAG = 27, D_SET = 28, D_GLOBAL = 29, D_REF = 30, D_DEF = 31,
    D_COPY = 32, D_INCLUDE = 33, D_OPTION = 34, D_MLIST = 35, D_MNOLIST = 36,
    D_FCLIST = 37, D_FCNOLIST = 38, D_SSLIST = 39, D_SSNOLIST = 40, D_DRLIST = 41,
    D_DRNOLIST = 42, D_LIST = 43, D_NOLIST = 44, D_PAGE = 45, D_TITLE = 46,
    D_LENGTH = 47, D_WIDTH = 48, D_TAB = 49, D_END = 50, D_LINE = 51, D_FILE = 52,
    D_ASG = 53, D_EVAL = 54, D_SYM = 55, D_STAG = 56, D_UTAG = 57, D_ETAG = 58,
    D_MEMBER = 59, D_EOS = 60, D_FUNC = 61, D_ENDFUNC = 62, D_BLOCK = 63,
    D_ENDBLOCK = 64, D_IF = 65, D_ELSE = 66, D_ELSEIF = 67, D_ENDIF = 68, D_LOOP = 69,
    D_ENDLOOP = 70, D_BREAK = 71, D_MACRO = 72, D_MLIB = 73, D_ENDM = 74, D_VAR = 75,
    D_MEXIT = 76, D_EMSG = 77, D_WMSG = 78, D_MMSG = 79, D_USECT = 80,
    D_NEWBLOCK = 83, D_SETSYM = 84, D_SETSECT = 85, D_SBLOCK = 93, D_PORT = 94,
};

// One more than the highest code, 94, so a table of this size can be indexed directly by code. A
// code above 94 needs a larger count.
inline constexpr int kDirectiveCodeCount = 95;

// The view does not own its characters; here it points at string literals, which last as long as
// the program.
struct DirectiveName {
    std::string_view name;
    int code;
};

// Several spellings can share a code: EQU, .SET and .EQU are all 28, and a handler is given the
// code, not the spelling. The dot can change the meaning: DATA is 8, like .WORD, but .DATA is 20;
// TEXT is 18, like .STRING, but .TEXT is 19; BSS is 5, like .SPACE, but .BSS is 22. Names are
// stored in upper case.
inline constexpr DirectiveName kDirectiveNames[] = {
    {".MMREGS", 1},   {".VERSION", 2},  {"ALIGN", 3},     {".ALIGN", 3},
    {"EVEN", 4},      {".EVEN", 4},     {"BSS", 5},       {".SPACE", 5},
    {"BES", 6},       {".BES", 6},      {"BYTE", 7},      {".BYTE", 7},
    {"DATA", 8},      {"HWORD", 8},     {".WORD", 8},     {".INT", 8},
    {"LONG", 9},      {".LONG", 9},     {".BLONG", 10},   {"FIELD", 11},
    {".FIELD", 11},   {".FLOAT", 12},   {".BFLOAT", 14},  {".DOUBLE", 16},
    {".BDOUBLE", 17}, {"TEXT", 18},     {".STRING", 18},  {".TEXT", 19},
    {".DATA", 20},    {".SECT", 21},    {".BSS", 22},     {".ASECT", 23},
    {".LABEL", 24},   {".STRUCT", 25},  {".ENDSTRUCT", 26}, {".TAG", 27},
    {"EQU", 28},      {".SET", 28},     {".EQU", 28},     {".GLOBL", 29},
    {".GLOBAL", 29},  {"REF", 30},      {".REF", 30},     {"DEF", 31},
    {".DEF", 31},     {"COPY", 32},     {".COPY", 32},    {"INCLUDE", 33},
    {".INCLUDE", 33}, {"OPTION", 34},   {".OPTION", 34},  {".MLIST", 35},
    {".MNOLIST", 36}, {".FCLIST", 37},  {".FCNOLIST", 38}, {".SSLIST", 39},
    {".SSNOLIST", 40}, {".DRLIST", 41}, {".DRNOLIST", 42}, {"LIST", 43},
    {".LIST", 43},    {"UNL", 44},      {".NOLIST", 44},  {"PAGE", 45},
    {".PAGE", 45},    {"TITL", 46},     {".TITLE", 46},   {".LENGTH", 47},
    {".WIDTH", 48},   {".TAB", 49},     {"END", 50},      {".END", 50},
    {".LINE", 51},    {"IDT", 52},      {".FILE", 52},    {".FILE", 52},
    {".ASG", 53},     {"$ASG", 53},     {".EVAL", 54},    {".SYM", 55},
    {".STAG", 56},    {".UTAG", 57},    {".ETAG", 58},    {".MEMBER", 59},
    {".EOS", 60},     {".FUNC", 61},    {".ENDFUNC", 62}, {".BLOCK", 63},
    {".ENDBLOCK", 64}, {".IF", 65},     {"$IF", 65},      {".ELSE", 66},
    {"$ELSE", 66},    {".ELSEIF", 67},  {".ENDIF", 68},   {"$ENDIF", 68},
    {".LOOP", 69},    {"$LOOP", 69},    {".ENDLOOP", 70}, {"$ENDLOOP", 70},
    {".BREAK", 71},   {".MACRO", 72},   {"$MACRO", 72},   {".MLIB", 73},
    {".ENDM", 74},    {"$ENDM", 74},    {".VAR", 75},     {"$VAR", 75},
    {".MEXIT", 76},   {".EMSG", 77},    {".WMSG", 78},    {".MMSG", 79},
    {".USECT", 80},   {".NEWBLOCK", 83}, {".SETSYM", 84}, {".SETSECT", 85},
    {".SBLOCK", 93},  {".PORT", 94},
};

struct BuiltinName {
    std::string_view name;
    // Functions with the same number share a class: $ATAN2, $POW and $FMOD are all 4, while $LDEXP
    // is alone in 5.
    int operand_class;
};

// The $ is part of the stored name. A function added here needs the class of those that take the
// same kind of operands, not simply the next free number.
inline constexpr BuiltinName kBuiltinNames[] = {
    {"$SYMLEN", 1}, {"$SYMCMP", 1}, {"$FIRSTCH", 1}, {"$LASTCH", 1}, {"$ISDEFED", 1},
    {"$ISMEMBER", 1}, {"$ISCONS", 1}, {"$ISNAME", 1}, {"$ISREG", 1}, {"$ISPREG", 1},
    {"$ISRREG", 1},
    {"$TRUNC", 2}, {"$ROUND", 2}, {"$FLOOR", 2}, {"$CEIL", 2},
    {"$COS", 3}, {"$SIN", 3}, {"$TAN", 3}, {"$ACOS", 3}, {"$ASIN", 3}, {"$ATAN", 3},
    {"$COSH", 3}, {"$SINH", 3}, {"$TANH", 3}, {"$SQRT", 3}, {"$EXP", 3}, {"$LOG", 3},
    {"$LOG10", 3}, {"$CVF", 3}, {"$FABS", 3},
    {"$ATAN2", 4}, {"$POW", 4}, {"$FMOD", 4},
    {"$LDEXP", 5},
    {"$CVI", 6}, {"$INT", 6}, {"$SGN", 6},
    {"$MAX", 7}, {"$MIN", 7},
};

}  // namespace kvasm
