// The parser's diagnostic texts, indexed by message number. Entry 83 is
// the marker of a diagnostic that names an earlier declaration.
#pragma once

#include <array>
#include <string_view>

namespace kv::parse {

// Holds the wording of the parser's diagnostics apart from the code that raises them. A caller
// names a message by its number and supplies the values for its placeholders; the memory code, for
// one, raises 4 when an allocation fails and 3 with a text of its own for an expression nested too
// deep. The count fixes the array's size, so valid numbers run from 0 to 163. It has to grow
// together with the table: an extra text without a larger count does not compile, while a larger
// count without a text leaves an empty entry at the end.
inline constexpr int kMessageCount = 164;

// The position of a text is its number, so new texts belong at the end: one inserted before entry
// 4 would make "out of memory" number 5 and shift all that follow. The numbers in the trailing
// comments are not checked by the compiler. Entries 0 and 83 are empty but must stay to hold their
// places. The placeholders are part of the contract with the callers, so changing their number,
// order or kind means changing the calls too. Limits such as (max=64) are plain text, tied to no
// constant here, and must be edited by hand when a limit changes.
inline constexpr std::array<std::string_view, kMessageCount> kMessages = {{
    "",  // 0
    "syntax error at or near symbol '%s'",  // 1
    "can't recover from syntax error - aborting",  // 2
    "%s",  // 3
    "out of memory - aborting",  // 4
    "source line too long",  // 5
    "too many arguments for macro '%s' (max=31)",  // 6
    "#include file nesting too deep (max=64)",  // 7
    "#if nesting too deep (max=64)",  // 8
    "statement nesting too deep (max=64)",  // 9
    "structure or function declaration nesting too deep",  // 10
    "block nesting too deep (max=64)",  // 11
    "too many derived types (max=12)",  // 12
    "too many parameters (max=32)",  // 13
    "initialization nesting exceeded (max=32)",  // 14
    "too many initializers for local symbols (max=500)",  // 15
    "illegal source character: 0x%02x",  // 16
    "undefined escape sequence '\\%c'",  // 17
    "overflow in hex or octal escape sequence",  // 18
    "unclosed comment starting on line %d",  // 19
    "unclosed string or character constant",  // 20
    "integer constant too big",  // 21
    "illegal constant",  // 22
    "badly formed argument list for macro '%s'",  // 23
    "argument mismatch for macro '%s'",  // 24
    "unclosed invocation of macro '%s'",  // 25
    "macro nesting too deep",  // 26
    "preprocessor directive ignored in macro expansion",  // 27
    "invalid directive '#%s' - ignored",  // 28
    "extra text after preprocessor directive ignored",  // 29
    "missing macro name for #define",  // 30
    "bad parameter list for macro '%s'",  // 31
    "duplicate macro parameter '%s'",  // 32
    "argument to # must be a macro parameter",  // 33
    "missing operand of ##",  // 34
    "redefinition of macro '%s'",  // 35
    "#define of standard macro '%s'",  // 36
    "#undef of standard macro '%s'",  // 37
    "undefined preprocessor symbol '%s'",  // 38
    "missing name on #undef directive",  // 39
    "missing name on #ifdef or #ifndef directive",  // 40
    "syntax error in #if expression",  // 41
    "#else, #elif, or #endif has no matching #if",  // 42
    "unclosed #if directive from line %d",  // 43
    "bad include file specification",  // 44
    "cannot open include file %s",  // 45
    "syntax error on #line directive",  // 46
    "#error '%s'",  // 47
    "#warn '%s'",  // 48
    "use of %s illegal except in macro definition",  // 49
    "incorrect use of recognized pragma: '%s'",  // 50
    "pragma references undefined symbol '%s'",  // 51
    "illegal storage class",  // 52
    "illegal storage class combination",  // 53
    "illegal storage class for external declaration '%s'",  // 54
    "illegal storage class for function '%s'",  // 55
    "illegal storage class for parameter '%s'",  // 56
    "illegal storage class for member '%s'",  // 57
    "'%s' has illegal storage class for inline function",  // 58
    "'%s' has illegal type for inline function",  // 59
    "struct/union/enum illegal in inline function",  // 60
    "struct/union parameter '%s' illegal for inline function",  // 61
    "cannot inline variable-argument function '%s'",  // 62
    "illegal inline declaration for '%s'",  // 63
    "interrupt declaration '%s' must be void function",  // 64
    "software interrupt declaration '%s' must be a function",  // 65
    "no parameters allowed for interrupt function '%s'",  // 66
    "trap declaration '%s' must be void function",  // 67
    "no parameters allowed for trap function '%s'",  // 68
    "unrecognized %s name '%s'",  // 69
    "illegal type for %s '%s'",  // 70
    "illegal storage class for %s '%s'",  // 71
    "unrecognized register name '%s'",  // 72
    "illegal type for register '%s'",  // 73
    "near/far illegal for '%s'",  // 74
    "%s illegal for '%s'",  // 75
    "reentrant invalid for non-function symbol '%s'",  // 76
    "illegal type combination",  // 77
    "illegal type for member '%s'",  // 78
    "illegal type for function '%s'",  // 79
    "illegal type for bit field '%s'",  // 80
    "illegal type/storage class for port '%s'",  // 81
    "illegal combination of type qualifiers",  // 82
    "",  // 83
    "redeclaration of '%s'",  // 84
    "redefinition of '%s'",  // 85
    "redeclaration of external symbol '%s' as static",  // 86
    "redeclaration of static symbol '%s' as external",  // 87
    "redeclaration of '%s' with incompatible type",  // 88
    "redeclaration of '%s' - dimensions disagree",  // 89
    "redeclaration of '%s' - parameter lists disagree",  // 90
    "redeclaration of '%s' - type qualifiers disagree",  // 91
    "static function '%s' is never defined",  // 92
    "parameter name missing from '%s' prototype",  // 93
    "declared symbol '%s' is not a parameter",  // 94
    "parameter types missing from prototype of '%s'",  // 95
    "typedef '%s' redeclared as a parameter",  // 96
    "redundant declaration of protoype parameter '%s'",  // 97
    "declaration must have type or storage class",  // 98
    "illegal null declaration",  // 99
    "array dimension must be constant expression",  // 100
    "declared dimension must be greater than zero",  // 101
    "incomplete type for '%s'",  // 102
    "type never completed for external symbol '%s'",  // 103
    "illegal size for bit field %s",  // 104
    "symbol '%s' declared as zero-sized bit field",  // 105
    "non-constant enumerator '%s'",  // 106
    "enumerator '%s' value out of range",  // 107
    "'%s' undefined",  // 108
    "structure or union type required",  // 109
    "structure member '%s' undefined",  // 110
    "illegal type combination for operands of '%s'",  // 111
    "operand of '%s' has illegal type",  // 112
    "illegal type for left operand of '%s'",  // 113
    "operands of '%s' must have arithmetic type",  // 114
    "operand of '%s' must have arithmetic type",  // 115
    "operands of '%s' must have integral type",  // 116
    "operand of '%s' must have integer type",  // 117
    "operands of '%s' must have scalar type",  // 118
    "operand of '%s' must have scalar type",  // 119
    "type conversion must specify scalar type",  // 120
    "conditional expression must have scalar type",  // 121
    "operands of '%s' must have pointer type",  // 122
    "operand of '%s' must have pointer type",  // 123
    "operands of '%s' point to different types",  // 124
    "pointer to unknown type used as operand of '%s'",  // 125
    "operands of '%s' are incompatible structures",  // 126
    "function returns illegal type",  // 127
    "return type disagrees with definition of '%s'",  // 128
    "incompatible pointer returned from '%s'",  // 129
    "void function '%s' cannot return value",  // 130
    "void expression used as operand of '%s'",  // 131
    "overflow in conversion of floating point constant",  // 132
    "overflow in conversion of constant to pointer",  // 133
    "division by zero in constant expression",  // 134
    "can't take address of register variable '%s'",  // 135
    "can't take address of bit-field '%s'",  // 136
    "operand of '&' must be an object or function",  // 137
    "left operand of '%s' must be an object",  // 138
    "assignment to const",  // 139
    "illegal array reference",  // 140
    "illegal function call",  // 141
    "function called with no prototype in scope",  // 142
    "recursive call in inline function",  // 143
    "argument count disagrees with prototype",  // 144
    "argument type disagrees with prototype",  // 145
    "pointer argument disagrees with prototype",  // 146
    "void expression used as argument",  // 147
    "too many initializers for '%s'",  // 148
    "symbol '%s' cannot be initialized (illegal type)",  // 149
    "symbol '%s' cannot be initialized",  // 150
    "non-constant initializer for '%s'",  // 151
    "initializer for '%s' has incompatible type",  // 152
    "initializer for '%s' is incompatible pointer",  // 153
    "initializer for aggregate '%s' requires { } braces",  // 154
    "break not in loop or switch",  // 155
    "continue not in loop",  // 156
    "label '%s' is never defined",  // 157
    "non-constant case value",  // 158
    "case not in switch",  // 159
    "default not in switch",  // 160
    "duplicate case in switch: %ld",  // 161
    "multiple defaults in switch",  // 162
    "array too large",  // 163
}};

}  // namespace kv::parse
